// Upper-case forms on Windows: LCMapStringEx with the invariant locale, so that the
// user's language (Turkish "i") plays no part.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/letter_case.h"

namespace platform {

char32_t UpperCaseLetter(char32_t c) {
  wchar_t units[2] = {};
  int length = 1;
  if (c >= 0x10000 && c <= 0x10FFFF) {
    units[0] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
    units[1] = static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    length = 2;
  } else if (c < 0xD800 || (c > 0xDFFF && c < 0x10000)) {
    units[0] = static_cast<wchar_t>(c);
  } else {
    return c;
  }
  wchar_t upper[2] = {};
  if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, units, length, upper, length, nullptr, nullptr,
                    0) != length)
    return c;
  if (length == 1) return upper[0] >= 0xD800 && upper[0] <= 0xDFFF ? c : upper[0];
  if (upper[0] < 0xD800 || upper[0] > 0xDBFF || upper[1] < 0xDC00 || upper[1] > 0xDFFF) return c;
  return 0x10000 + ((static_cast<char32_t>(upper[0]) - 0xD800) << 10) +
         (static_cast<char32_t>(upper[1]) - 0xDC00);
}

}  // namespace platform
