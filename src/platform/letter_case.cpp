// Comparing UTF-8 text character by character through UpperCaseLetter, which each
// platform supplies.
#include "platform/letter_case.h"

#include <string>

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

// The UTF-16 units of the UTF-8 `text`, letter case aside: a character above U+FFFF
// (which has no other case) as its two surrogates, a lone byte as FoldedCharacterAt
// gives it.
std::u32string FoldedUnitsOf(std::string_view text) {
  std::u32string units;
  units.reserve(text.size());
  for (std::size_t i = 0, length = 0; i < text.size(); i += length) {
    const char32_t c = FoldedCharacterAt(text, i, length);
    if (c >= 0x10000 && c < kLoneByte) {
      units += 0xD800 + ((c - 0x10000) >> 10);
      units += 0xDC00 + ((c - 0x10000) & 0x3FF);
    } else {
      units += c;
    }
  }
  return units;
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

std::string FoldedCase(std::string_view text) {
  std::string folded;
  folded.reserve(text.size());
  for (std::size_t i = 0, length = 0; i < text.size(); i += length) {
    const char32_t c = FoldedCharacterAt(text, i, length);
    if (c >= kLoneByte) {
      folded += text[i];
    } else if (c < 0x80) {
      folded += static_cast<char>(c);
    } else if (c < 0x800) {
      folded += static_cast<char>(0xC0 | (c >> 6));
      folded += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      folded += static_cast<char>(0xE0 | (c >> 12));
      folded += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      folded += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      folded += static_cast<char>(0xF0 | (c >> 18));
      folded += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      folded += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      folded += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return folded;
}

// The usual greedy match with one point to return to after the last "*".
bool WildcardMatches(std::string_view pattern, std::string_view name) {
  const std::u32string p = FoldedUnitsOf(pattern);
  const std::u32string n = FoldedUnitsOf(name);
  std::size_t pi = 0, ni = 0, starP = std::u32string::npos, starN = 0;
  while (ni < n.size()) {
    if (pi < p.size() && p[pi] == U'*') {
      starP = pi++;
      starN = ni;
    } else if (pi < p.size() && (p[pi] == U'?' || p[pi] == n[ni])) {
      ++pi;
      ++ni;
    } else if (starP != std::u32string::npos) {
      pi = starP + 1;
      ni = ++starN;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == U'*') ++pi;
  return pi == p.size();
}

}  // namespace platform
