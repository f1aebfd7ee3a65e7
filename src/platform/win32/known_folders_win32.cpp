#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/known_folders.h"
#include "platform/win32/wide_text.h"

namespace platform {

// The known-folder call hands out a path of any length (a redirected folder deep on a
// share), where SHGetFolderPathW has a MAX_PATH buffer.
std::string ApplicationDataFolder() {
  wchar_t* found = nullptr;
  const HRESULT result = SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &found);
  std::string folder = SUCCEEDED(result) ? win32::Utf8(found) : std::string();
  CoTaskMemFree(found);
  while (folder.size() > 3 && folder.back() == '\\') folder.pop_back();
  return folder;
}

std::string ThunderbirdFolder() {
  std::string folder = ApplicationDataFolder();
  if (folder.empty()) return {};
  if (folder.back() != '\\') folder += '\\';
  return folder + "Thunderbird";
}

// The defaults file lies next to the program, where an administrator copies it.
std::string SettingsFolder() { return {}; }

}  // namespace platform
