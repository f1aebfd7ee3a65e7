// Copying groups of files on POSIX: a folder's files are made with their permissions
// at once where the process's creation mask keeps them whole, and given them afterwards
// where it does not; either way a copy ends with exactly the permissions of its file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <utility>

#include "platform/file_operation.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Sets the process's creation mask for as long as it lives, then puts the old one back.
class CreationMask {
 public:
  explicit CreationMask(mode_t mask) : old_(umask(mask)) {}
  ~CreationMask() { umask(old_); }
  CreationMask(const CreationMask&) = delete;
  CreationMask& operator=(const CreationMask&) = delete;

 private:
  mode_t old_;
};

mode_t Permissions(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

TEST(FileOperationPosix, CopiesOfAFoldersFilesKeepTheirPermissionsWhateverTheMask) {
  const TempDir dir;
  const mode_t modes[] = {0444, 0600, 0640, 0755, 0777};
  for (const mode_t mode : modes) {
    const fs::path file = dir.path() / "src" / "acme_files" / ("part" + std::to_string(mode));
    WriteFile(file, "content");
    fs::permissions(file, static_cast<fs::perms>(mode));
  }
  int run = 0;
  for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{077}}) {
    SCOPED_TRACE(mask);
    const std::string destination = dir.sub("out" + std::to_string(++run));
    {
      const CreationMask set(mask);
      platform::CopyFiles({dir.sub("src/*.*")}, destination);
    }
    for (const mode_t mode : modes) {
      const fs::path copy = fs::path(destination) / "acme_files" / ("part" + std::to_string(mode));
      EXPECT_EQ(Permissions(copy), mode) << copy;
      EXPECT_EQ(ReadFile(copy), "content") << copy;
    }
  }
}

// Names match as Windows matches them, where this file system allows more: letter case
// aside in every script, "?" one character of however many bytes, and a "*" of the
// pattern always a wildcard, even against a name that holds "*".
TEST(FileOperationPosix, NamesMatchAsWindowsMatchesThem) {
  const TempDir dir;
  for (const char* name : {"\u0141\u00F3d\u017A.htm", "\u0142\u00D3D\u01792.htm", "a*b", "ab", "x.txt"})
    WriteFile(dir.path() / "src" / name, name);
  const std::pair<const char*, std::set<std::string>> cases[] = {
      {"\u0141\u00D3D\u0179*", {"\u0141\u00F3d\u017A.htm", "\u0142\u00D3D\u01792.htm"}},
      {"?\u00F3d\u017A.htm", {"\u0141\u00F3d\u017A.htm"}},
      {"a*", {"a*b", "ab"}},
  };
  int run = 0;
  for (const auto& [pattern, expected] : cases) {
    SCOPED_TRACE(pattern);
    const fs::path destination = dir.path() / ("out" + std::to_string(++run));
    platform::CopyFiles({dir.sub(std::string("src/") + pattern)}, destination.string());
    std::set<std::string> copied;
    for (const auto& entry : fs::directory_iterator(destination))
      copied.insert(entry.path().filename().string());
    EXPECT_EQ(copied, expected);
  }
}

}  // namespace
