// Copying and deleting groups of files with std::filesystem, matching names the way the
// Windows shell does: "*" and "?" in the last component of a source, letter case
// ignored (ASCII), "*.*" matching every name (also names without a dot), hidden names
// included. A source that names an existing entry exactly is taken as it is, so a file
// whose name holds "*" or "?" (possible here, never on Windows) stands only for itself.
// A wildcard that matches nothing is no failure; a plain source that does not exist is.
#include <filesystem>
#include <system_error>

#include "platform/ascii.h"
#include "platform/file_operation.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

// Whether `name` matches `pattern`, where "*" stands for any run of characters and "?"
// for exactly one. Iterative, with one backtracking point for the last "*".
bool WildcardMatch(const std::string& pattern, const std::string& name) {
  if (pattern == "*.*") return true;
  std::size_t p = 0, n = 0, starP = std::string::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || AsciiLower(pattern[p]) == AsciiLower(name[n]))) {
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

// The entries a source stands for; false when the source cannot be listed or a plain
// source does not exist.
bool Expand(const std::string& source, std::vector<fs::path>& matches) {
  std::error_code error;
  fs::path path = fs::absolute(fs::path(source), error).lexically_normal();
  if (error) return false;
  if (!path.has_filename()) path = path.parent_path();  // "folder/" stands for the folder
  if (fs::exists(fs::symlink_status(path, error))) {
    matches.push_back(path);
    return true;
  }
  const std::string pattern = path.filename().string();
  if (!HasWildcard(pattern)) return false;
  fs::directory_iterator entries(path.parent_path(), error);
  if (error) return false;
  for (const fs::directory_entry& entry : entries) {
    if (WildcardMatch(pattern, entry.path().filename().string())) matches.push_back(entry.path());
  }
  return true;
}

bool CopyOne(const fs::path& from, const fs::path& destinationFolder) {
  std::error_code error;
  const fs::path to = destinationFolder / from.filename();
  if (fs::is_directory(from, error)) {
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
  } else {
    fs::copy_file(from, to, fs::copy_options::overwrite_existing, error);
  }
  return !error;
}

}  // namespace

bool CopyFiles(const std::vector<std::string>& sources, const std::string& destinationFolder) {
  std::error_code error;
  const fs::path destination = fs::absolute(fs::path(destinationFolder), error);
  if (error) return false;
  fs::create_directories(destination, error);
  if (error) return false;
  bool complete = true;
  for (const std::string& source : sources) {
    std::vector<fs::path> matches;
    complete = Expand(source, matches) && complete;
    for (const fs::path& match : matches) complete = CopyOne(match, destination) && complete;
  }
  return complete;
}

bool DeleteFiles(const std::vector<std::string>& sources) {
  bool complete = true;
  for (const std::string& source : sources) {
    std::vector<fs::path> matches;
    complete = Expand(source, matches) && complete;
    for (const fs::path& match : matches) {
      std::error_code error;
      fs::remove_all(match, error);
      complete = !error && complete;
    }
  }
  return complete;
}

}  // namespace platform
