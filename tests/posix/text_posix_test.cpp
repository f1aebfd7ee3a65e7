// UTF-8 stands for the system code page on POSIX.
#include <gtest/gtest.h>

#include "platform/text.h"

namespace {

TEST(Text, EightBitDecodesAsUtf8WithReplacementForBadBytes) {
  const std::vector<std::pair<std::string, std::u16string>> cases = {
      {"plain", u"plain"},
      {"Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80", u"Grüße € \U0001F600"},
      {"\xE9t\xE9", u"\uFFFDt\uFFFD"},                 // Latin-1 bytes
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                   // overlong "/"
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},         // encoded surrogate
      {"\xE2\x82", u"\uFFFD\uFFFD"},                   // cut short at the end
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(platform::ToUtf16(bytes), text) << bytes;
}

TEST(Text, SixteenBitEncodesAsUtf8WithQuestionMarkForLoneSurrogates) {
  const std::vector<std::pair<std::u16string, std::string>> cases = {
      {u"Grüße € \U0001F600", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {u"\uFEFF", "\xEF\xBB\xBF"},
      {std::u16string{u'a', 0xD800, u'b'}, "a?b"},
      {std::u16string{0xDC00, 0xD800}, "??"},
      {std::u16string{0xD83D}, "?"},
  };
  for (const auto& [text, bytes] : cases) EXPECT_EQ(platform::ToEightBit(text), bytes) << bytes;
}

}  // namespace
