// Upper-case forms on Windows: LCMapStringEx with the invariant locale, so that the
// user's language (Turkish "i") plays no part, one 16-bit character at a time.
#include <windows.h>

#include "platform/letter_case.h"

namespace platform {

char32_t UpperCaseLetter(char32_t c) {
  if (c >= 0x10000 || (c >= 0xD800 && c <= 0xDFFF)) return c;
  const wchar_t lower = static_cast<wchar_t>(c);
  wchar_t upper = 0;
  if (LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, &lower, 1, &upper, 1, nullptr, nullptr, 0) != 1 ||
      (upper >= 0xD800 && upper <= 0xDFFF))
    return c;
  return upper;
}

}  // namespace platform
