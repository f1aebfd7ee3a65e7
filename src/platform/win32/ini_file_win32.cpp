/*
 * Reads one value of an INI file through the Windows profile call, taking and giving UTF-8.
 */
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/ini_file.h"
#include "platform/win32/wide_text.h"

namespace platform {

std::string ReadIniString(const std::string& path, const std::string& section, const std::string& name,
                          const std::string& defaultValue) {
  // Holds 2047 characters and the terminating zero; a longer value is cut to that.
  wchar_t buffer[2048] = {};
  const DWORD length =
      GetPrivateProfileStringW(win32::Wide(section).c_str(), win32::Wide(name).c_str(),
                               win32::Wide(defaultValue).c_str(), buffer, 2048, win32::Wide(path).c_str());
  return win32::Utf8(std::wstring_view(buffer, length));
}

}  // namespace platform
