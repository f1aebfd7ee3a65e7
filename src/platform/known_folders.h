// The user's well-known folders.
#pragma once

#include <string>

namespace platform {

// The user's roaming application-data folder, without a trailing separator; empty
// when the platform cannot tell. Windows: SHGetFolderPathW(CSIDL_APPDATA). POSIX:
// $XDG_DATA_HOME, else $HOME/.local/share.
std::string ApplicationDataFolder();

// The folder where Thunderbird keeps the user's profiles.ini, without a trailing
// separator; empty when the platform cannot tell. Windows: <ApplicationDataFolder>\Thunderbird.
// POSIX: $HOME/.thunderbird.
std::string ThunderbirdFolder();

}  // namespace platform
