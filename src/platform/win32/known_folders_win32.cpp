#include <windows.h>
#include <shlobj.h>

#include "platform/known_folders.h"
#include "platform/win32/wide_text.h"

namespace platform {

std::string ApplicationDataFolder() {
  wchar_t buffer[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buffer))) return {};
  std::string folder = win32::Utf8(buffer);
  while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
  return folder;
}

std::string ThunderbirdFolder() {
  std::string folder = ApplicationDataFolder();
  if (folder.empty()) return {};
  if (folder.back() != '\\') folder += '\\';
  return folder + "Thunderbird";
}

}  // namespace platform
