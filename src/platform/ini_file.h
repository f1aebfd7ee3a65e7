// Reads named values from an initialization (.ini) file.
#pragma once

#include <string>

namespace platform {

// The value of `name` in `[section]` of the file at `path`, or defaultValue without its
// trailing spaces when the file, the section or the name is missing, or the name's
// line has no "=". Only the first section of a name counts, and in it the first line
// of the name; lines starting with ";" are comments. Section and value names compare
// without regard to letter case; blanks around names and values are ignored; one pair
// of matching quotes around a value is removed; at most 2047 characters are returned.
// Windows: GetPrivateProfileStringW with a 2048-character buffer. Never fails.
std::string ReadIniString(const std::string& path, const std::string& section, const std::string& name,
                          const std::string& defaultValue);

}  // namespace platform
