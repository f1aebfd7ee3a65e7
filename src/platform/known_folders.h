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

// The machine's folder for the site's settings (the defaults file, the rules file) of
// an installed package, without a trailing separator; empty where the program's own
// folder is the only place. Windows: empty. POSIX: the folder the build was configured
// with (PENNROVE_SETTINGS_FOLDER, /etc/pennrove unless set).
std::string SettingsFolder();

}  // namespace platform
