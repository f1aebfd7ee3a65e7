// The file code page of the POSIX build: Windows-1252, with the five bytes it leaves
// undefined mapped as Windows maps them.
#include <gtest/gtest.h>

#include "platform/text.h"

namespace {

TEST(Text, EveryByteDecodesAndComesBackAsItself) {
  std::string all;
  for (int byte = 0; byte < 256; ++byte) all += static_cast<char>(byte);
  const std::u16string text = platform::DecodeAnsi(all);
  ASSERT_EQ(text.size(), 256u);
  std::string back;
  EXPECT_TRUE(platform::EncodeAnsi(text, back));
  EXPECT_EQ(back, all);
}

TEST(Text, Windows1252Characters) {
  const std::vector<std::pair<std::string, std::u16string>> cases = {
      {"Caf\xE9", u"Café"},
      {"\x80\x8A\x9F", u"€ŠŸ"},
      {"\x81\x8D\x8F\x90\x9D", u"\u0081\u008D\u008F\u0090\u009D"},  // undefined in Windows-1252
      {"\xA0\xFF", u"\u00A0\u00FF"},
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(platform::DecodeAnsi(bytes), text) << bytes;
    std::string back = "<";
    EXPECT_TRUE(platform::EncodeAnsi(text, back)) << bytes;
    EXPECT_EQ(back, "<" + bytes) << "appended to what was there";
  }
}

TEST(Text, CharactersOutsideTheCodePageBecomeQuestionMarksAndAreReported) {
  const std::vector<std::pair<std::u16string, std::string>> cases = {
      {u"Łukasz", "?ukasz"},   {u"Иван", "????"},
      {u"\u0080\u009F", "??"},  // C1 controls that Windows-1252 uses for other characters
      {u"\U0001F600", "??"},   {std::u16string{u'a', 0xD800, u'b'}, "a?b"},
  };
  for (const auto& [text, bytes] : cases) {
    std::string out;
    EXPECT_FALSE(platform::EncodeAnsi(text, out)) << bytes;
    EXPECT_EQ(out, bytes);
  }
}

}  // namespace
