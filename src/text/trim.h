// Blanks cut from either end of a piece of text: the lines of the registry store, the
// names and values of the defaults file, the system's error messages.
#pragma once

#include <string_view>

namespace text {

// `text` without the characters of `blanks` at its start.
template <typename Char>
constexpr std::basic_string_view<Char> TrimStart(std::basic_string_view<Char> text, const Char* blanks) {
  const std::size_t first = text.find_first_not_of(blanks);
  return first == std::basic_string_view<Char>::npos ? std::basic_string_view<Char>() : text.substr(first);
}

// `text` without the characters of `blanks` at its end.
template <typename Char>
constexpr std::basic_string_view<Char> TrimEnd(std::basic_string_view<Char> text, const Char* blanks) {
  const std::size_t last = text.find_last_not_of(blanks);
  return last == std::basic_string_view<Char>::npos ? std::basic_string_view<Char>()
                                                    : text.substr(0, last + 1);
}

// `text` without the characters of `blanks` at either end.
template <typename Char>
constexpr std::basic_string_view<Char> Trim(std::basic_string_view<Char> text, const Char* blanks) {
  return TrimEnd(TrimStart(text, blanks), blanks);
}

}  // namespace text
