#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "platform/file_system.h"

namespace platform {

bool FileExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::filesystem::path FileSystemPath(const std::string& path) { return std::filesystem::path(path); }

std::string PathText(const std::filesystem::path& path) { return path.string(); }

bool IsLink(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// rename(2) replaces an empty folder `to` with a folder `from`; a folder is never
// replaced, so a folder moves with RENAME_NOREPLACE, or where the file system lacks
// that, only when nothing is in its way.
void MoveEntry(const std::string& from, const std::string& to) {
  struct stat info {};
  if (lstat(from.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
    if (errno != EINVAL && errno != ENOSYS) throw std::runtime_error(std::strerror(errno));
    if (lstat(to.c_str(), &info) == 0) throw std::runtime_error(std::strerror(EEXIST));
  }
  if (std::rename(from.c_str(), to.c_str()) != 0) throw std::runtime_error(std::strerror(errno));
}

}  // namespace platform
