// Taking turns between processes on a lock file.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace platform {

// An exclusive lock on the file `path`, which exists only while some process holds or
// waits for the lock. The constructor creates the file when missing and waits until no
// other process holds the lock; the destructor removes the file and releases the lock,
// and the system releases it when the process ends in any way, so a killed holder never
// blocks the next one. `prepare` runs before every attempt to open the file (for
// example to make its folder, which another process may remove while it waits). Throws
// std::runtime_error "Could not create <path>: <reason>" when the file can be neither
// made nor opened, "Could not lock <path>: <reason>" when locking fails.
// POSIX: flock(2); once locked, the lock counts only if `path` still names the locked
// file (a holder may have removed it meanwhile), else it starts again. A file that
// exists but may not be written is opened for reading. Windows: LockFileEx on a file
// opened with FILE_FLAG_DELETE_ON_CLOSE, which goes when its last handle closes; while
// it goes, opening it is refused, and the attempt is repeated.
// Waiting for the lock ended because another process held it for the whole of `wait`.
class LockWaitExpired : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class FileLock {
 public:
  // Waits at most `wait` for the lock (tried again every few milliseconds), then throws
  // LockWaitExpired ("<path> is held by another process").
  FileLock(const std::string& path, const std::function<void()>& prepare,
           std::chrono::milliseconds wait = std::chrono::hours(24));
  ~FileLock();
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  struct LockedFile;  // the open file, owned as each system holds it
  std::string path_;
  std::unique_ptr<LockedFile> file_;
};

}  // namespace platform
