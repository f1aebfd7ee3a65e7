// Comparing UTF-8 text character by character through UpperCaseLetter, which each
// platform supplies.
#include "platform/letter_case.h"

#include "text/utf8.h"

namespace platform {

namespace {

// Above every character: a byte that starts no well-formed sequence is compared as
// kLoneByte + its value, so it equals only the same byte and no character.
constexpr char32_t kLoneByte = 0x110000;

// The character at text[i] with letter case aside, and the bytes it takes.
char32_t FoldedCharacterAt(std::string_view text, std::size_t i, std::size_t& length) {
  char32_t c = 0;
  length = text::DecodeUtf8Character(text, i, c);
  if (length == 0) {
    length = 1;
    return kLoneByte + static_cast<unsigned char>(text[i]);
  }
  return UpperCaseLetter(c);
}

}  // namespace

std::size_t PrefixLengthIgnoringCase(std::string_view text, std::string_view prefix) {
  std::size_t t = 0;
  for (std::size_t p = 0; p < prefix.size();) {
    if (t == text.size()) return std::string_view::npos;
    std::size_t textLength = 0;
    std::size_t prefixLength = 0;
    if (FoldedCharacterAt(text, t, textLength) != FoldedCharacterAt(prefix, p, prefixLength))
      return std::string_view::npos;
    t += textLength;
    p += prefixLength;
  }
  return t;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return PrefixLengthIgnoringCase(a, b) == a.size();
}

}  // namespace platform
