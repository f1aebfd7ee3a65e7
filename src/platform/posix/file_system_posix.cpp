#include <sys/stat.h>

#include "platform/file_system.h"

namespace platform {

bool FileExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::filesystem::path FileSystemPath(const std::string& path) { return std::filesystem::path(path); }

std::string PathText(const std::filesystem::path& path) { return path.string(); }

}  // namespace platform
