// The contract of text conversion (platform/text.h), the same for both builds: 8-bit
// text in the system code page to UTF-16 and back. What the code page holds beyond
// ASCII comes from support/system_code_page.h.
#include <gtest/gtest.h>

#include "platform/text.h"
#include "support/system_code_page.h"

namespace {

using namespace std::string_literals;

TEST(TextContract, AsciiIsTheSameInEveryCodePage) {
  std::string ascii;
  std::u16string text;
  for (int c = 1; c < 128; ++c) {
    ascii += static_cast<char>(c);
    text += static_cast<char16_t>(c);
  }
  const std::pair<std::string, std::u16string> cases[] = {
      {"", u""}, {ascii, text}, {"a\0b"s, u"a\0b"s}, {"acme.htm", u"acme.htm"}};
  for (const auto& [eightBit, utf16] : cases) {
    EXPECT_EQ(platform::ToUtf16(eightBit), utf16) << eightBit;
    EXPECT_EQ(platform::ToEightBit(utf16), eightBit) << eightBit;
  }
}

TEST(TextContract, WhatTheCodePageHoldsConvertsBothWays) {
  for (const CodePageText& sample : SystemCodePageSamples()) {
    EXPECT_EQ(platform::ToUtf16(sample.eightBit), sample.text) << sample.eightBit;
    EXPECT_EQ(platform::ToEightBit(sample.text), sample.eightBit) << sample.eightBit;
  }
}

TEST(TextContract, AnUnpairedSurrogateBecomesAQuestionMark) {
  const std::pair<std::u16string, std::string> cases[] = {
      {std::u16string{u'a', 0xD800, u'b'}, "a?b"},
      {std::u16string{0xDC00}, "?"},
  };
  for (const auto& [text, eightBit] : cases) EXPECT_EQ(platform::ToEightBit(text), eightBit) << eightBit;
}

}  // namespace
