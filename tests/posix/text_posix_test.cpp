// The program's 8-bit text on POSIX is UTF-8: what does not decode becomes U+FFFD, an
// unpaired surrogate becomes "?".
#include <gtest/gtest.h>

#include "platform/text.h"

namespace {

using namespace std::string_literals;

TEST(TextPosix, Utf8BothWaysWithReplacements) {
  const std::pair<std::string, std::u16string> decodes[] = {
      {"", u""},
      {"Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\x98\x80", u"Z\u00FCrich \u20AC \U0001F600"},
      {"a\xFF" "b", u"a\uFFFDb"},
      {"\xC3", u"\uFFFD"},
      {"\xC0\x80", u"\uFFFD\uFFFD"},
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
      {"a\0b"s, u"a\0b"s},
  };
  for (const auto& [eightBit, utf16] : decodes) EXPECT_EQ(platform::ToUtf16(eightBit), utf16) << eightBit;

  EXPECT_EQ(platform::ToEightBit(u"Z\u00FCrich \U0001F600"), "Z\xC3\xBCrich \xF0\x9F\x98\x80");
  EXPECT_EQ(platform::ToEightBit(u"a"s + char16_t{0xD800} + u"b" + char16_t{0xDC00}), "a?b?");
  EXPECT_EQ(platform::ToEightBit(std::u16string{char16_t{0xDC00}, char16_t{0xD800}}), "??");
}

}  // namespace
