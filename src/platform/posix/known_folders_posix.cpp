// The XDG base directories stand in for the roaming application-data folder.
#include <cstdlib>
#include <string>

#include "platform/known_folders.h"

namespace platform {

namespace {

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::string WithoutTrailingSeparators(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

std::string ApplicationDataFolder() {
  if (std::string data = Variable("XDG_DATA_HOME"); !data.empty()) return WithoutTrailingSeparators(data);
  if (std::string home = Variable("HOME"); !home.empty()) {
    while (!home.empty() && home.back() == '/') home.pop_back();  // "/" gives "/.local/share"
    return home + "/.local/share";
  }
  return {};
}

std::string ThunderbirdFolder() {
  std::string home = Variable("HOME");
  if (home.empty()) return {};
  while (!home.empty() && home.back() == '/') home.pop_back();
  return home + "/.thunderbird";
}

std::string SettingsFolder() { return PENNROVE_SETTINGS_FOLDER; }

}  // namespace platform
