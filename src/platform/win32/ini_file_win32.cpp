#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/ini_file.h"

namespace platform {

std::string ReadIniString(const std::string& path, const std::string& section, const std::string& name,
                          const std::string& defaultValue) {
  char buffer[2048] = {};
  const DWORD length = GetPrivateProfileStringA(section.c_str(), name.c_str(), defaultValue.c_str(), buffer,
                                                sizeof buffer, path.c_str());
  return std::string(buffer, length);
}

}  // namespace platform
