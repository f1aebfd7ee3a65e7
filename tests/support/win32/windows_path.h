// POSIX paths (as CMake and the test scripts write them when cross-compiling) in the
// form Windows programs understand.
#pragma once

#include <string>

// `path` unchanged unless it starts with "/"; then Wine's own mapping of it (or drive
// Z:, where Wine shows the root of the POSIX file system, with backslashes).
std::string WindowsPath(const std::string& path);
