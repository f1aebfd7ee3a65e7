#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "platform/file_lock.h"
#include "platform/posix/owned_posix.h"

namespace platform {

namespace {

// A folder removed between `prepare` and the opening is made again this many times.
constexpr int kAttempts = 100;

// How often a held lock is tried again.
constexpr auto kPause = std::chrono::milliseconds(10);

int OpenLockFile(const std::string& path) {
  const int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (descriptor >= 0 || (errno != EACCES && errno != EROFS)) return descriptor;
  const int saved = errno;
  const int readOnly = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (readOnly < 0) errno = saved;  // the reason it could not be made
  return readOnly;
}

// Whether `path` still names the file open as `descriptor`.
bool StillNamed(const std::string& path, int descriptor) {
  struct stat open {
  }, named{};
  return fstat(descriptor, &open) == 0 && stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

}  // namespace

struct FileLock::LockedFile {
  FileDescriptor descriptor;
};

FileLock::FileLock(const std::string& path, const std::function<void()>& prepare,
                   std::chrono::milliseconds wait)
    : path_(path) {
  const auto giveUp = std::chrono::steady_clock::now() + wait;
  for (int attempt = 1;; ++attempt) {
    prepare();
    FileDescriptor descriptor(OpenLockFile(path));
    if (!descriptor) {
      if (errno == ENOENT && attempt < kAttempts) continue;
      throw std::runtime_error("Could not create " + path + ": " + std::strerror(errno));
    }
    int locked;
    while ((locked = flock(descriptor.get(), LOCK_EX | LOCK_NB)) != 0 &&
           (errno == EINTR || errno == EWOULDBLOCK)) {
      if (errno == EINTR) continue;
      if (std::chrono::steady_clock::now() >= giveUp)
        throw LockWaitExpired(path + " is held by another process");
      std::this_thread::sleep_for(kPause);
    }
    if (locked != 0) {
      const int error = errno;
      throw std::runtime_error("Could not lock " + path + ": " + std::strerror(error));
    }
    if (StillNamed(path, descriptor.get())) {
      file_ = std::make_unique<LockedFile>(LockedFile{std::move(descriptor)});
      return;
    }
  }
}

// Removed while still locked (the descriptor closes after), so that whoever waits on it
// finds it gone and starts again.
FileLock::~FileLock() { unlink(path_.c_str()); }

}  // namespace platform
