// Numbers written in text: process identifiers, version numbers, the hex data of the
// registry store, the fields of work names.
#pragma once

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

namespace text {

// The number `text` holds in `base` (10 or 16), digits only (no sign, no blank), when
// it is all digits and fits `Number`.
template <typename Number>
std::optional<Number> ReadNumber(std::string_view text, int base = 10) {
  if (text.empty() || text.front() == '-' || text.front() == '+') return std::nullopt;
  Number number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number, base);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

}  // namespace text
