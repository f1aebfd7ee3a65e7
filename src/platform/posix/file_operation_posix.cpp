// Copying and deleting groups of files with std::filesystem, matching names the way the
// Windows shell does: "*" and "?" in the last component of a source, letter case
// ignored (ASCII), "*.*" matching every name (also names without a dot), hidden names
// included. A source that names an existing entry exactly is taken as it is, so a file
// whose name holds "*" or "?" (possible here, never on Windows) stands only for itself.
// A wildcard that matches nothing is no failure; a plain source that does not exist is.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/file_operation.h"
#include "text/ascii.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

// Whether `name` matches `pattern`, where "*" stands for any run of characters and "?"
// for exactly one. Iterative, with one backtracking point for the last "*".
bool WildcardMatch(const std::string& pattern, const std::string& name) {
  if (pattern == "*.*") return true;
  std::size_t p = 0, n = 0, starP = std::string::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == '?' || text::AsciiLower(pattern[p]) == text::AsciiLower(name[n]))) {
      ++p, ++n;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++, starN = n;
    } else if (starP != std::string::npos) {
      p = starP + 1, n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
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
    if (WildcardMatch(pattern, entry.path().filename().string())) matches.push_back(entry.path());
  }
}

void CopyOne(const fs::path& from, const fs::path& destinationFolder, FirstFailure& failure) {
  std::error_code error;
  const fs::path to = destinationFolder / from.filename();
  if (fs::is_directory(from, error)) {
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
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
