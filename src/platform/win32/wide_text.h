// The one place where the Windows build turns the program's UTF-8 text into the
// UTF-16 text of the wide Win32 functions and back. Holds no Windows header.
#pragma once

#include <string>
#include <string_view>

namespace platform::win32 {

// `utf8` as UTF-16 (wchar_t is a UTF-16 unit on Windows); a byte that starts no
// well-formed sequence becomes U+FFFD. Never fails.
std::wstring Wide(std::string_view utf8);

// UTF-16 `wide` as UTF-8; an unpaired surrogate becomes U+FFFD. A null pointer gives
// the empty text. Never fails.
std::string Utf8(std::wstring_view wide);
std::string Utf8(const wchar_t* wide);

}  // namespace platform::win32
