// Questions about single files.
#pragma once

#include <string>

namespace platform {

// Whether `path` names an existing file (a folder does not count). Never fails.
// Windows: GetFileAttributesA.
bool FileExists(const std::string& path);

}  // namespace platform
