// ASCII letter case. Switch names, event kinds, executable names, signature and file
// names, registry key and value names and defaults-file names all compare without
// regard to the case of the letters a to z, as Windows compares them for ASCII; every
// other byte compares as it is, so UTF-8 text is never folded half-way.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace text {

// The character classes and letter case of ASCII, for 8-bit and 16-bit characters.
template <typename Char>
constexpr bool IsAsciiLetter(Char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
template <typename Char>
constexpr bool IsAsciiDigit(Char c) {
  return c >= '0' && c <= '9';
}
template <typename Char>
constexpr Char AsciiLower(Char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<Char>(c - 'A' + 'a') : c;
}
template <typename Char>
constexpr Char AsciiUpper(Char c) {
  return c >= 'a' && c <= 'z' ? static_cast<Char>(c - 'a' + 'A') : c;
}

// `text` with the ASCII letters a to z upper-cased.
inline std::string AsciiUpperCase(std::string text) {
  for (char& c : text) c = AsciiUpper(c);
  return text;
}

// `text` with the ASCII letters A to Z lower-cased.
inline std::string AsciiLowerCase(std::string text) {
  for (char& c : text) c = AsciiLower(c);
  return text;
}

// Whether `a` and `b` are the same text, ASCII letter case aside.
inline bool AsciiEqualIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

// Whether `text` begins with `prefix`, ASCII letter case aside.
inline bool AsciiStartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && AsciiEqualIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// Hashing and comparing of names that are the same with ASCII letter case aside, for
// hash tables of such names; both take any text (transparent), so that a lookup needs
// no copy of its name.
struct AsciiFoldedHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const {
    std::size_t hash = 14695981039346656037ULL;  // FNV-1a over the lower-cased bytes
    for (const char c : text) hash = (hash ^ static_cast<unsigned char>(AsciiLower(c))) * 1099511628211ULL;
    return hash;
  }
};
struct AsciiFoldedEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return AsciiEqualIgnoringCase(a, b); }
};

}  // namespace text
