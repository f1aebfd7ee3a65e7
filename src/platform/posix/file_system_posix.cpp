#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/file_system.h"
#include "platform/posix/owned_posix.h"

namespace platform {

bool FileExists(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::filesystem::path FileSystemPath(const std::string& path) { return std::filesystem::path(path); }

std::string PathText(const std::filesystem::path& path) { return path.string(); }

namespace {

// The entry's own type (a link counts as a link), taken from the listing where the
// file system names it there, so that a folder of many thousand entries costs no
// lstat per entry; else from lstat.
std::filesystem::file_type OwnType(const std::filesystem::directory_entry& entry, std::error_code& error) {
  if (entry.is_symlink(error)) return std::filesystem::file_type::symlink;
  if (!error && entry.is_directory(error)) return std::filesystem::file_type::directory;
  if (!error && entry.is_regular_file(error)) return std::filesystem::file_type::regular;
  return entry.symlink_status(error).type();
}

}  // namespace

std::vector<FolderEntry> ListFolder(const std::string& folder, std::error_code& error) {
  std::vector<FolderEntry> entries;
  error.clear();
  for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    const std::filesystem::file_type type = OwnType(*it, error);
    if (!error) entries.push_back(FolderEntry{it->path().filename().string(), type});
  }
  if (error) entries.clear();
  return entries;
}

void RemoveTree(const std::string& path, std::error_code& error) {
  error.clear();
  std::filesystem::remove_all(path, error);
}

EntryFacts LookAt(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return {};
  EntryFacts facts;
  facts.link = S_ISLNK(info.st_mode);
  facts.folder = S_ISDIR(info.st_mode);
  if (!facts.link && !facts.folder) facts.size = static_cast<std::uintmax_t>(info.st_size);
  return facts;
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

// Through the system call itself, as older C libraries have no wrapper.
bool ExchangeEntries(const std::string& a, const std::string& b) {
#if defined(SYS_renameat2)
  constexpr unsigned kExchange = 1u << 1;  // RENAME_EXCHANGE
  if (syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), kExchange) == 0) return true;
  if (errno == ENOSYS || errno == EINVAL || errno == ENOTSUP) return false;
  throw std::runtime_error(std::strerror(errno));
#else
  (void)a, (void)b;
  return false;
#endif
}

std::string EntryIdentity(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return {};
  return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

namespace {

[[noreturn]] void FailToFlush(const std::string& path) {
  throw std::runtime_error("Could not flush " + path + ": " + std::strerror(errno));
}

// Opens `path` for flushing (a link is refused, not followed).
int OpenForFlush(const std::string& path, int flags) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | flags);
  if (fd < 0) FailToFlush(path);
  return fd;
}

}  // namespace

// Each file and then each folder of the tree by itself (fsync): the new signature
// survives a power loss without flushing whatever else waits on the volume (on a
// terminal server, every other user's profile), which a syncfs of the whole file
// system would make the run wait for.
void FlushTree(const std::string& folder) {
  std::error_code error;
  for (const FolderEntry& entry : ListFolder(folder, error)) {
    const std::string path = folder + "/" + entry.name;
    if (entry.type == std::filesystem::file_type::directory) {
      FlushTree(path);
    } else if (entry.type == std::filesystem::file_type::regular) {
      const FileDescriptor fd(OpenForFlush(path, 0));
      if (fsync(fd.get()) != 0) FailToFlush(path);
    }
  }
  if (error) throw std::runtime_error("Could not flush " + folder + ": " + error.message());
  FlushFolder(folder);
}

void FlushTrees(const std::vector<std::string>& folders) {
  if (folders.empty()) return;
  const FileDescriptor fd(OpenForFlush(folders.front(), O_DIRECTORY));
  if (syncfs(fd.get()) != 0) FailToFlush(folders.front());
}

void FlushFolder(const std::string& folder) {
  const FileDescriptor fd(OpenForFlush(folder, O_DIRECTORY));
  if (fsync(fd.get()) != 0) FailToFlush(folder);
}

}  // namespace platform
