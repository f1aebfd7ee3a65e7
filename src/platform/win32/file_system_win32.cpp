#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/file_system.h"
#include "platform/win32/wide_text.h"

namespace platform {

bool FileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(win32::Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::filesystem::path FileSystemPath(const std::string& path) { return std::filesystem::path(win32::Wide(path)); }

std::string PathText(const std::filesystem::path& path) { return win32::Utf8(path.native()); }

}  // namespace platform
