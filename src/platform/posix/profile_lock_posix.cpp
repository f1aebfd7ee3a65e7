#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/profile_lock.h"

namespace platform {

namespace {

// Another process holds a lock on the file (F_GETLK reports it); a file missing or
// that cannot be opened holds none.
bool FileLocked(const std::string& path) {
  const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file < 0) return false;
  struct flock query = {};
  query.l_type = F_WRLCK;
  query.l_whence = SEEK_SET;
  const bool locked = fcntl(file, F_GETLK, &query) != 0 || query.l_type != F_UNLCK;
  close(file);
  return locked;
}

bool LinkNamesRunningProcess(const std::string& path) {
  char target[256];
  const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
  if (length <= 0) return false;
  const std::string text(target, static_cast<std::size_t>(length));
  const std::size_t plus = text.rfind(":+");
  if (plus == std::string::npos) return true;  // not the form we know: taken as held
  long id = 0;
  for (std::size_t i = plus + 2; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9' || id > 1'000'000'000) return true;
    id = id * 10 + (text[i] - '0');
  }
  return id > 0 && (kill(static_cast<pid_t>(id), 0) == 0 || errno == EPERM);
}

}  // namespace

bool ProfileInUse(const std::string& profileFolder) {
  return FileLocked(profileFolder + "/.parentlock") || LinkNamesRunningProcess(profileFolder + "/lock");
}

}  // namespace platform
