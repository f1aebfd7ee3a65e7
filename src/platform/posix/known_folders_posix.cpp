#include <cstdlib>

#include "platform/known_folders.h"

namespace platform {

namespace {
std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::string WithoutTrailingSeparators(std::string path, std::size_t keep) {
  while (path.size() > keep && path.back() == '/') path.pop_back();
  return path;
}
}  // namespace

// The XDG data folder plays the part of the roaming application-data folder.
std::string ApplicationDataFolder() {
  if (std::string data = Variable("XDG_DATA_HOME"); !data.empty()) return WithoutTrailingSeparators(data, 1);
  if (std::string home = Variable("HOME"); !home.empty())
    return WithoutTrailingSeparators(home, 0) + "/.local/share";
  return {};
}

}  // namespace platform
