// The 8-bit code page of signature files that are not UTF-8: the only place where the
// program's text meets a code page.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// `bytes` of the file code page as UTF-16. Windows: the ANSI code page. POSIX:
// Windows-1252, its five undefined bytes 81, 8D, 8F, 90 and 9D becoming U+0081, U+008D,
// U+008F, U+0090 and U+009D as Windows maps them, so that every byte has a character
// and comes back as itself. Never fails.
std::u16string DecodeAnsi(std::string_view bytes);

// Appends `text` in the file code page to `out`. Returns false when some character has
// no form there (on Windows no "best fit" stands in for it); each such character is
// written as "?" and the rest is still converted. Never throws.
bool EncodeAnsi(std::u16string_view text, std::string& out);

}  // namespace platform
