// The 8-bit code pages of signature files that are not UTF-8: the only place where the
// program's text meets a code page.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// A code page by its Windows number: 1250 for Windows-1250, 28592 for ISO 8859-2.
using CodePage = unsigned;

// The file code page of the machine. Windows: the ANSI code page. POSIX: Windows-1252.
inline constexpr CodePage kFileCodePage = 0;

// The single-byte code pages that a signature file may be written in, read and written
// the same on both builds: Windows-874, Windows-1250 to 1258, and ISO 8859-2 to 8859-6,
// 8859-13 and 8859-15.
inline constexpr CodePage kSingleByteCodePages[] = {874,   1250,  1251,  1252,  1253,  1254,
                                                    1255,  1256,  1257,  1258,  28592, 28593,
                                                    28594, 28595, 28596, 28603, 28605};

// `bytes` of `codePage` (kFileCodePage or one of kSingleByteCodePages; any other number
// counts as kFileCodePage) as UTF-16. A single-byte code page gives one character for
// each byte, which comes back as itself: a byte the code page leaves undefined becomes a
// character of its own, on POSIX the control character of its number (byte 81 is
// U+0081), as Windows maps the undefined bytes of Windows-1250 and Windows-1252 (Windows
// gives some others private-use characters). Never fails.
std::u16string DecodeAnsi(std::string_view bytes, CodePage codePage = kFileCodePage);

// Appends `text` in `codePage` (as DecodeAnsi takes it) to `out`. Returns false when some
// character has no form there (on Windows no "best fit" stands in for it); each such
// character is written as "?" and the rest is still converted. Never throws.
bool EncodeAnsi(std::u16string_view text, std::string& out, CodePage codePage = kFileCodePage);

}  // namespace platform
