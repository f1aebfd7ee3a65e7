// Text outside ASCII as the Windows tests compare it: a line as the program prints it
// to a pipe, and a plain-text file saved as UTF-16.
#pragma once

#include <string>

// `line` (UTF-8) as it arrives through the pipe: in the ANSI code page, what that lacks
// as "?", handed back as UTF-8.
std::string Piped(const std::string& line);

// `utf8` as the bytes of UTF-16 (little-endian), without a byte-order mark.
std::string Utf16Bytes(const std::string& utf8);
