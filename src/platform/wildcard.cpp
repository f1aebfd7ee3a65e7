#include "platform/wildcard.h"

#include <string>

#include "platform/letter_case.h"
#include "text/utf8.h"

namespace platform {

namespace {

// Above every character: a byte that starts no well-formed sequence becomes
// kLoneByte + its value, so that it equals only the same byte.
constexpr char32_t kLoneByte = 0x110000;

// The UTF-16 units of the UTF-8 `text`, each lone byte as kLoneByte + its value.
std::u32string UnitsOf(std::string_view text) {
  std::u32string units;
  units.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t c = 0;
    const std::size_t length = text::DecodeUtf8Character(text, i, c);
    if (length == 0) {
      units += kLoneByte + static_cast<unsigned char>(text[i++]);
      continue;
    }
    if (c >= 0x10000) {
      units += 0xD800 + ((c - 0x10000) >> 10);
      units += 0xDC00 + ((c - 0x10000) & 0x3FF);
    } else {
      units += c;
    }
    i += length;
  }
  return units;
}

bool SameLetter(char32_t x, char32_t y) {
  return x == y || (x < kLoneByte && y < kLoneByte && UpperCaseLetter(x) == UpperCaseLetter(y));
}

}  // namespace

// The usual greedy match with one point to return to after the last "*".
bool WildcardMatches(std::string_view pattern, std::string_view name) {
  const std::u32string p = UnitsOf(pattern);
  const std::u32string n = UnitsOf(name);
  std::size_t pi = 0, ni = 0, starP = std::u32string::npos, starN = 0;
  while (ni < n.size()) {
    if (pi < p.size() && p[pi] == U'*') {
      starP = pi++;
      starN = ni;
    } else if (pi < p.size() && (p[pi] == U'?' || SameLetter(p[pi], n[ni]))) {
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
