#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <stdexcept>

#include "platform/file_system.h"
#include "platform/win32/windows_error.h"

namespace platform {

bool FileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool IsLink(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

// MOVEFILE_REPLACE_EXISTING may not be given for a folder: a folder is only renamed.
void MoveEntry(const std::string& from, const std::string& to) {
  const DWORD attributes = GetFileAttributesA(from.c_str());
  const bool isFolder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (isFolder ? 0 : MOVEFILE_REPLACE_EXISTING);
  if (!MoveFileExA(from.c_str(), to.c_str(), flags)) throw std::runtime_error(win32::ErrorText(GetLastError()));
}

}  // namespace platform
