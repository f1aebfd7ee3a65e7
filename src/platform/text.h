// Conversion between the program's 8-bit text and 16-bit (UTF-16) text.
#pragma once

#include <string>

namespace platform {

// 8-bit text in the system code page to UTF-16. Windows: the ANSI code page.
// POSIX: UTF-8; bytes that do not decode become U+FFFD. Never fails.
std::u16string ToUtf16(const std::string& text);

// UTF-16 to 8-bit text in the system code page. Windows: the ANSI code page, with the
// system's substitute character for what it cannot hold. POSIX: UTF-8; an unpaired
// surrogate becomes "?". Never fails.
std::string ToEightBit(const std::u16string& text);

}  // namespace platform
