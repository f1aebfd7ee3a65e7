// Questions about single files, and moving one entry in one step.
#pragma once

#include <string>

namespace platform {

// Whether `path` names an existing file (a folder does not count). Never fails.
// Windows: GetFileAttributesA.
bool FileExists(const std::string& path);

// Whether `path` itself is a link to somewhere else, not followed: a symbolic link
// (POSIX), or any reparse point such as a symbolic link or a junction (Windows:
// FILE_ATTRIBUTE_REPARSE_POINT). False when it does not exist. Never fails.
bool IsLink(const std::string& path);

// Gives the file or folder `from` the name `to` in one step, on the same file system.
// An existing file `to` is replaced (a reader sees the old file or the new one, never
// neither); an existing folder `to` is not. Throws std::runtime_error carrying the
// system's reason only. POSIX: rename(2). Windows: MoveFileExA with
// MOVEFILE_WRITE_THROUGH, and MOVEFILE_REPLACE_EXISTING for a file.
void MoveEntry(const std::string& from, const std::string& to);

}  // namespace platform
