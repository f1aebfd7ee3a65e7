#include <windows.h>

#include "platform/profile_lock.h"
#include "platform/win32/long_path.h"

namespace platform {

bool ProfileInUse(const std::string& profileFolder) {
  const std::wstring path = win32::SystemPath(profileFolder + "\\parent.lock");
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return false;
  }
  const DWORD error = GetLastError();
  return error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND;
}

}  // namespace platform
