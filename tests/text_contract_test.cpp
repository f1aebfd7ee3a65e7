// The contract of the code pages (platform/text.h), the same for both builds: the file
// code page (the POSIX build's Windows-1252 and the Windows build's ANSI code page,
// which the Windows test run sets to 1252, Wine in en_US.UTF-8; other ANSI code pages
// are checked by the Windows text tests, which run under each of them), and each code
// page a signature file may declare, whatever the machine's.
#include <gtest/gtest.h>

#include "platform/text.h"

namespace {

using namespace std::string_literals;

TEST(TextContract, EveryByteDecodesToOneCharacterAndComesBackAsItself) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  const std::u16string text = platform::DecodeAnsi(all);
  EXPECT_EQ(text.size(), 256u);
  std::string back;
  EXPECT_TRUE(platform::EncodeAnsi(text, back));
  EXPECT_EQ(back, all);
}

TEST(TextContract, WhatTheCodePageHoldsConvertsBothWays) {
  std::string ascii;
  std::u16string text;
  for (int c = 1; c < 128; ++c) {
    ascii += static_cast<char>(c);
    text += static_cast<char16_t>(c);
  }
  const std::pair<std::string, std::u16string> cases[] = {
      {"", u""},
      {ascii, text},
      {"a\0b"s, u"a\0b"s},
      {"\xE9t\xE9", u"\u00E9t\u00E9"},
      {"\x80 5", u"\u20AC 5"},
      {"Gr\xFC\xDF"
       "e\x85",
       u"Gr\u00FC\u00DFe\u2026"},
      {"\x8A\x9F\xFF\xA0", u"\u0160\u0178\u00FF\u00A0"},
      {"\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"},  // undefined bytes keep their value
  };
  for (const auto& [bytes, utf16] : cases) {
    EXPECT_EQ(platform::DecodeAnsi(bytes), utf16) << bytes;
    std::string back = "<";
    EXPECT_TRUE(platform::EncodeAnsi(utf16, back)) << bytes;
    EXPECT_EQ(back, "<" + bytes) << "appended to what was there";
  }
}

TEST(TextContract, WhatTheCodePageLacksIsReportedAndWrittenAsAQuestionMark) {
  const std::pair<std::u16string, std::string> cases[] = {
      {u"a\u0141b", "a?b"},                         // Polish L with stroke: not in 1252
      {u"\u0416\u4E2D", "??"},                      // Cyrillic, CJK
      {u"\u0080\u009F", "??"},                      // C1 controls whose bytes 1252 gives to other characters
      {u"\U0001F600", "??"},                        // above U+FFFF: each of its two UTF-16 units
      {std::u16string{u'a', 0xD800, u'b'}, "a?b"},  // an unpaired surrogate
  };
  for (const auto& [text, bytes] : cases) {
    std::string out = "x";
    EXPECT_FALSE(platform::EncodeAnsi(text, out)) << bytes;
    EXPECT_EQ(out, "x" + bytes) << "appends, each character it lacks as one \"?\"";
  }
}

TEST(TextContract, EachDeclarableCodePageHoldsItsLettersAndGivesBackEveryByte) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  for (const platform::CodePage codePage : platform::kSingleByteCodePages) {
    const std::u16string text = platform::DecodeAnsi(all, codePage);
    EXPECT_EQ(text.size(), 256u) << codePage;
    EXPECT_EQ(text.substr(0, 128), platform::DecodeAnsi(all.substr(0, 128))) << codePage << ": ASCII";
    std::string back;
    EXPECT_TRUE(platform::EncodeAnsi(text, back, codePage)) << codePage;
    EXPECT_EQ(back, all) << codePage;
  }
  struct Letters {
    platform::CodePage codePage;
    std::string bytes;
    std::u16string text;
  };
  const Letters cases[] = {
      {874, "\xA1\xE0", u"\u0E01\u0E40"},
      {1250, "\xA3\xB9\xBF\x8F\x9F", u"\u0141\u0105\u017C\u0179\u017A"},
      {1251, "\xC4\xFF\xA8", u"\u0414\u044F\u0401"},
      {1252, "\x80\xE9", u"\u20AC\u00E9"},
      {1253, "\xD9\xDC", u"\u03A9\u03AC"},
      {1254, "\xDD\xFE", u"\u0130\u015F"},
      {1255, "\xE0\xA4", u"\u05D0\u20AA"},
      {1256, "\xDA\xC7", u"\u0639\u0627"},
      {1257, "\xE2\xD0", u"\u0101\u0160"},
      {1258, "\xFE\xD5", u"\u20AB\u01A0"},
      {28592, "\xA3\xB1", u"\u0141\u0105"},
      {28593, "\xA1\xF8\xAF", u"\u0126\u011D\u017B"},
      {28594, "\xC0\xA3", u"\u0100\u0156"},
      {28595, "\xB4\xEF", u"\u0414\u044F"},
      {28596, "\xC7\xD9", u"\u0627\u0639"},
      {28603, "\xD9\xE0", u"\u0141\u0105"},
      {28605, "\xA4\xA6", u"\u20AC\u0160"},
  };
  for (const Letters& c : cases) {
    EXPECT_EQ(platform::DecodeAnsi(c.bytes, c.codePage), c.text) << c.codePage;
    std::string bytes;
    EXPECT_TRUE(platform::EncodeAnsi(c.text, bytes, c.codePage)) << c.codePage;
    EXPECT_EQ(bytes, c.bytes) << c.codePage;
  }
  const std::pair<platform::CodePage, std::u16string> lacking[] = {
      {1250, u"\u0414"}, {1251, u"\u0141"}, {1253, u"\u0416"}, {28592, u"\u20AC"}, {874, u"\u00E9"}};
  for (const auto& [codePage, text] : lacking) {
    std::string out = "x";
    EXPECT_FALSE(platform::EncodeAnsi(u"a" + text, out, codePage)) << codePage;
    EXPECT_EQ(out, "xa?") << codePage;
  }
}

// A number that is no code page of the list reads as the file code page.
TEST(TextContract, AnyOtherNumberIsTheFileCodePage) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  for (const platform::CodePage codePage : {platform::kFileCodePage, 932u, 65001u, 1u}) {
    EXPECT_EQ(platform::DecodeAnsi(all, codePage), platform::DecodeAnsi(all)) << codePage;
  }
}

}  // namespace
