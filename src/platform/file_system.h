// Questions about single files, and paths for the C++ file-system library.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

// Whether `path` names an existing file (a folder does not count). Never fails.
// Windows: GetFileAttributesW.
bool FileExists(const std::string& path);

// The program's path text (UTF-8) as a path of the C++ file-system library, which
// every std::filesystem call and file stream of the program is given. Windows: built
// from the UTF-16 form, never from 8-bit text, which the library would read in the
// ANSI code page. POSIX: the bytes as they are. Never fails.
std::filesystem::path FileSystemPath(const std::string& path);

// The text (UTF-8) of a path of the C++ file-system library. Never fails.
std::string PathText(const std::filesystem::path& path);

}  // namespace platform
