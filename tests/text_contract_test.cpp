// The contract of the file code page (platform/text.h), the same for both builds: the
// POSIX build's Windows-1252 and the Windows build's ANSI code page, which the Windows
// test run sets to 1252 (Wine in en_US.UTF-8). Other code pages are checked by the
// Windows text tests, which run under each of them.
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

}  // namespace
