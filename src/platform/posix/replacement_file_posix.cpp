// The POSIX replacement file: open(O_EXCL) beside the target, write, fsync (unless the
// caller flushes), the old
// file's mode, rename(2), which replaces the target in one step on the same file system.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "platform/leftovers.h"
#include "platform/replacement_file.h"

namespace platform {

namespace {

[[noreturn]] void FailWithErrno() { throw std::runtime_error(std::strerror(errno)); }

}  // namespace

struct ReplacementFile::Impl {
  std::string target;
  std::string temporary;
  int fd = -1;
  Flush flush = Flush::OnCommit;
  Placement placement = Placement::Replace;
  bool committed = false;
};

ReplacementFile::ReplacementFile(const std::string& target, Flush flush, Placement placement)
    : impl_(std::make_unique<Impl>()) {
  impl_->target = target;
  impl_->flush = flush;
  impl_->placement = placement;
  if (placement == Placement::Create) {
    impl_->temporary = target;
    impl_->fd = open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (impl_->fd < 0) FailWithErrno();
  }
  for (int attempt = 0; impl_->fd < 0; ++attempt) {
    impl_->temporary = TemporaryFileName(target);
    impl_->fd = open(impl_->temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (impl_->fd < 0 && (errno != EEXIST || attempt == 10)) FailWithErrno();
  }
}

ReplacementFile::~ReplacementFile() {
  if (impl_->fd >= 0) close(impl_->fd);
  // A Commit that threw leaves committed false, so its temporary file is removed here too.
  if (!impl_->committed) unlink(impl_->temporary.c_str());
}

void ReplacementFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t count = write(impl_->fd, bytes.data(), bytes.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) FailWithErrno();
    // write may take fewer bytes than offered: 3000 of 8192 leaves 5192 for the next round.
    bytes.remove_prefix(static_cast<std::size_t>(count));
  }
}

void ReplacementFile::Commit() {
  if (impl_->placement == Placement::Create) {
    if (impl_->flush == Flush::OnCommit && fsync(impl_->fd) != 0) FailWithErrno();
    const int fd = std::exchange(impl_->fd, -1);
    if (close(fd) != 0) FailWithErrno();
    impl_->committed = true;
    return;
  }
  struct stat old {};
  if (stat(impl_->target.c_str(), &old) == 0 && S_ISREG(old.st_mode) &&
      fchmod(impl_->fd, old.st_mode & 07777) != 0)
    FailWithErrno();
  if (impl_->flush == Flush::OnCommit && fsync(impl_->fd) != 0) FailWithErrno();
  const int fd = impl_->fd;
  impl_->fd = -1;
  if (close(fd) != 0) FailWithErrno();
  if (rename(impl_->temporary.c_str(), impl_->target.c_str()) != 0) FailWithErrno();
  impl_->committed = true;
}

}  // namespace platform
