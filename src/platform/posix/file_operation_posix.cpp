// Copying and deleting groups of files with std::filesystem, matching names the way the
// Windows shell does: "*" and "?" in the last component of a source, letter case
// ignored in every script (platform::WildcardMatches), "*.*" matching every name (also
// names without a dot), hidden names included. A source that names an existing entry exactly is taken as it
// is, so a file whose name holds "*" or "?" (possible here, never on Windows) stands only for itself. A
// wildcard that matches nothing is no failure; a plain source that does not exist is.
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/file_operation.h"
#include "platform/letter_case.h"
#include "platform/posix/owned_posix.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

// Whether the entry `name` matches the source's last component `pattern`: "*.*" matches
// every name, as in the Windows shell, where it once meant "any name and extension".
bool NameMatches(const std::string& pattern, const std::string& name) {
  return pattern == "*.*" || WildcardMatches(pattern, name);
}

bool HasWildcard(const std::string& text) { return text.find_first_of("*?") != std::string::npos; }

// The first failure of a group operation, with its path and the system's reason; the
// operation goes on with the other sources and throws it at the end.
class FirstFailure {
 public:
  void Note(const std::string& path, const std::string& reason) {
    if (failure_.empty()) failure_ = path + ": " + reason;
  }
  void Note(const fs::path& path, const std::error_code& error) { Note(path.string(), error.message()); }
  void ThrowIfAny() const {
    if (!failure_.empty()) throw std::runtime_error(failure_);
  }

 private:
  std::string failure_;
};

// The entries a source stands for; a failure when the source cannot be listed or a
// plain source does not exist.
void Expand(const std::string& source, std::vector<fs::path>& matches, FirstFailure& failure) {
  std::error_code error;
  fs::path path = fs::absolute(fs::path(source), error).lexically_normal();
  if (error) return failure.Note(source, error.message());
  if (!path.has_filename()) path = path.parent_path();  // "folder/" stands for the folder
  if (fs::exists(fs::symlink_status(path, error))) {
    matches.push_back(path);
    return;
  }
  const std::string pattern = path.filename().string();
  if (!HasWildcard(pattern)) return failure.Note(path.string(), "No such file or directory");
  fs::directory_iterator entries(path.parent_path(), error);
  if (error) return failure.Note(path, error);
  for (const fs::directory_entry& entry : entries) {
    if (NameMatches(pattern, entry.path().filename().string())) matches.push_back(entry.path());
  }
}

constexpr fs::copy_options kCopyOptions = fs::copy_options::recursive | fs::copy_options::overwrite_existing;

std::error_code LastError() { return std::error_code(errno, std::generic_category()); }

// The process's file creation mask (umask): reading it means setting it, and back.
mode_t CreationMask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Copies the bytes of `in` (of `size` bytes) to `out`: by sendfile, or by reading and
// writing where the file system cannot send.
std::error_code CopyBytes(int in, int out, off_t size) {
  off_t offset = 0;
  while (offset < size) {
    const ssize_t sent = sendfile(out, in, &offset, static_cast<std::size_t>(size - offset));
    if (sent > 0) continue;
    if (sent == 0) return {};  // the file became shorter
    if (errno == EINTR) continue;
    if (offset != 0 || (errno != EINVAL && errno != ENOSYS)) return LastError();
    char buffer[65536];
    for (;;) {
      const ssize_t count = read(in, buffer, sizeof buffer);
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) return LastError();
      if (count == 0) return {};
      for (ssize_t done = 0; done < count;) {
        const ssize_t written = write(out, buffer + done, static_cast<std::size_t>(count - done));
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return LastError();
        done += written;
      }
    }
  }
  return {};
}

// Copies the file `name` of the folder open as `fromFolder` into the folder open as
// `toFolder`, as std::filesystem::copy_file would (the copy takes the file's
// permissions), through the two folders' descriptors: opening, sizing and copying, with
// no path looked up again. A name that is no longer a plain file, or that the
// destination holds already, is copied by path. `from` and `to` are the two paths, for
// that; `mask` is the process's creation mask.
std::error_code CopyFileAt(int fromFolder, int toFolder, const char* name, const fs::path& from,
                           const fs::path& to, mode_t mask) {
  const FileDescriptor in(openat(fromFolder, name, O_RDONLY | O_CLOEXEC));
  if (!in) return LastError();
  struct stat info {};
  if (fstat(in.get(), &info) != 0) return LastError();
  std::error_code error;
  if (!S_ISREG(info.st_mode)) {
    fs::copy(from, to, kCopyOptions, error);
    return error;
  }
  // The copy is made with the file's permissions at once where the process's mask
  // keeps them whole, and given them afterwards where it would not.
  const mode_t mode = info.st_mode & 07777;
  const bool whole = (mode & ~mask) == mode;
  FileDescriptor out(openat(toFolder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, whole ? mode : S_IWUSR));
  if (!out && errno == EEXIST) {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
    return error;
  }
  if (!out) return LastError();
  if (!whole && fchmod(out.get(), mode) != 0) return LastError();
  if ((error = CopyBytes(in.get(), out.get(), info.st_size))) return error;
  if (close(out.Release()) != 0) return LastError();
  return {};
}

// Copies the folder `from` into `to` with everything in it, as std::filesystem::copy
// does with `recursive` and `overwrite_existing` (stopping at the first failure), but
// each plain file through the folders' descriptors (CopyFileAt): a companion folder
// holds thousands of files, and copying by path costs two more lookups of each.
std::error_code CopyFolder(const fs::path& from, const fs::path& to, mode_t mask) {
  std::error_code error;
  fs::create_directory(to, from, error);
  if (error) return error;
  const FileDescriptor fromFolder(open(from.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fromFolder) return LastError();
  const FileDescriptor toFolder(open(to.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!toFolder) return LastError();
  for (fs::directory_iterator it(from, error), end; !error && it != end; it.increment(error)) {
    const fs::path name = it->path().filename();
    // The entry's own type (a link is a link) as the listing gives it, where it gives
    // one, so that it costs no look-up.
    const bool link = it->is_symlink(error);
    if (error) return error;
    const bool folder = !link && it->is_directory(error);
    const bool file = !link && !folder && !error && it->is_regular_file(error);
    if (error) return error;
    if (file) {
      error = CopyFileAt(fromFolder.get(), toFolder.get(), name.c_str(), it->path(), to / name, mask);
    } else if (folder) {
      error = CopyFolder(it->path(), to / name, mask);
    } else {
      fs::copy(it->path(), to / name, kCopyOptions, error);
    }
    if (error) return error;
  }
  return error;
}

void CopyOne(const fs::path& from, const fs::path& destinationFolder, FirstFailure& failure) {
  std::error_code error;
  const fs::path to = destinationFolder / from.filename();
  if (fs::is_directory(from, error)) {
    error = CopyFolder(from, to, CreationMask());
  } else {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
  }
  if (error) failure.Note(from, error);
}

}  // namespace

void CopyFiles(const std::vector<std::string>& sources, const std::string& destinationFolder) {
  std::error_code error;
  const fs::path destination = fs::absolute(fs::path(destinationFolder), error);
  if (error) throw std::runtime_error(destinationFolder + ": " + error.message());
  fs::create_directories(destination, error);
  if (error) throw std::runtime_error(destination.string() + ": " + error.message());
  FirstFailure failure;
  for (const std::string& source : sources) {
    std::vector<fs::path> matches;
    Expand(source, matches, failure);
    for (const fs::path& match : matches) CopyOne(match, destination, failure);
  }
  failure.ThrowIfAny();
}

void DeleteFiles(const std::vector<std::string>& sources) {
  FirstFailure failure;
  for (const std::string& source : sources) {
    std::vector<fs::path> matches;
    Expand(source, matches, failure);
    for (const fs::path& match : matches) {
      std::error_code error;
      fs::remove_all(match, error);
      if (error) failure.Note(match, error);
    }
  }
  failure.ThrowIfAny();
}

}  // namespace platform
