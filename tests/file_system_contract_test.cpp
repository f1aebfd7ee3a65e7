// The contract of the single-file services (platform/file_system.h), the same for both
// builds, on real files: which paths are files, which are links, paths in every
// script, and moving one entry in one step.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <stdexcept>

#include "platform/file_system.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Names in the scripts the program meets, each as the program's UTF-8 text.
const char* const kNames[] = {
    "acme.htm", "Podpis \u0141\u00F3d\u017A.htm", "\u041F\u043E\u0434\u043F\u0438\u0441\u044C.htm",
    "\u03A5\u03C0\u03BF\u03B3\u03C1\u03B1\u03C6\u03AE.htm", "\u7F72\u540D \U0001F600.htm"};

TEST(FileSystemContract, FileExistsOnlyForAFile) {
  const TempDir dir;
  WriteFile(dir.path() / "acme.htm", "x");
  fs::create_directories(dir.path() / "acme_files");
  const std::pair<std::string, bool> cases[] = {
      {dir.sub("acme.htm"), true},
      {dir.sub("acme_files"), false},
      {dir.str(), false},
      {dir.sub("missing.htm"), false},
      {dir.sub("missing/acme.htm"), false},
      {dir.sub("acme.htm/inside"), false},
      {"", false},
  };
  for (const auto& [path, exists] : cases) EXPECT_EQ(platform::FileExists(path), exists) << path;
}

// The program's paths reach the file system unchanged in every script, both ways.
TEST(FileSystemContract, PathsInEveryScriptReachTheFileSystemUnchanged) {
  const TempDir dir;
  for (const char* name : kNames) {
    const std::string path = dir.sub("") + name;
    EXPECT_EQ(platform::PathText(platform::FileSystemPath(path)), path);
    WriteFile(platform::FileSystemPath(path), name);
    EXPECT_TRUE(platform::FileExists(path)) << name;
    EXPECT_EQ(ReadFile(platform::FileSystemPath(path)), name);
  }
  std::set<std::string> listed;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    listed.insert(platform::PathText(entry.path().filename()));
  EXPECT_EQ(listed, std::set<std::string>(std::begin(kNames), std::end(kNames)));
}

TEST(FileSystemContract, LookAtTellsAFileWithItsSizeAFolderAndNothing) {
  const TempDir dir;
  WriteFile(dir.path() / "acme.htm", "page");
  fs::create_directories(dir.path() / "acme_files");
  const struct {
    std::string path;
    bool folder;
    std::uintmax_t size;
  } cases[] = {{dir.sub("acme.htm"), false, 4},
               {dir.sub("acme_files"), true, 0},
               {dir.sub("missing"), false, 0},
               {std::string(), false, 0}};
  for (const auto& expected : cases) {
    const platform::EntryFacts facts = platform::LookAt(expected.path);
    EXPECT_FALSE(facts.link) << expected.path;
    EXPECT_EQ(facts.folder, expected.folder) << expected.path;
    EXPECT_EQ(facts.size, expected.size) << expected.path;
  }
}

// Links are made where the platform lets a test make them (the Windows build's file
// library makes none).
TEST(FileSystemContract, ALinkIsALinkWhereverItLeads) {
  const TempDir dir;
  WriteFile(dir.path() / "acme.htm", "x");
  fs::create_directories(dir.path() / "acme_files");
  std::error_code error;
  fs::create_symlink(dir.path() / "acme.htm", dir.path() / "to-file", error);
  if (error) GTEST_SKIP() << "no links on this platform: " << error.message();
  fs::create_directory_symlink(dir.path() / "acme_files", dir.path() / "to-folder");
  fs::create_symlink(dir.path() / "missing", dir.path() / "dangling");
  for (const char* link : {"to-file", "to-folder", "dangling"}) {
    const platform::EntryFacts facts = platform::LookAt(dir.sub(link));
    EXPECT_TRUE(facts.link) << link;
    EXPECT_FALSE(facts.folder) << link << " is not followed";
  }
  EXPECT_TRUE(platform::FileExists(dir.sub("to-file"))) << "a link to a file reads as the file";
}

TEST(FileSystemContract, MoveEntryRenamesAndReplacesAFileButNoFolder) {
  const TempDir dir;
  for (const char* name : kNames) WriteFile(platform::FileSystemPath(dir.sub("") + name), "old");
  WriteFile(dir.path() / "new.htm", "new");
  WriteFile(dir.path() / "new_files" / "a.png", "new");
  WriteFile(dir.path() / "acme_files" / "a.png", "old");

  for (const char* name : kNames) {  // a file over a file of every script
    platform::MoveEntry(dir.sub("new.htm"), dir.sub("") + name);
    EXPECT_EQ(ReadFile(platform::FileSystemPath(dir.sub("") + name)), "new") << name;
    EXPECT_FALSE(fs::exists(dir.path() / "new.htm"));
    WriteFile(dir.path() / "new.htm", "new");
  }
  platform::MoveEntry(dir.sub("new.htm"), dir.sub("renamed.htm"));
  EXPECT_EQ(ReadFile(dir.path() / "renamed.htm"), "new");
  platform::MoveEntry(dir.sub("new_files"), dir.sub("moved_files"));
  EXPECT_EQ(ReadFile(dir.path() / "moved_files" / "a.png"), "new");
  EXPECT_FALSE(fs::exists(dir.path() / "new_files"));
}

// A failure carries the system's reason only: the caller names what it was moving.
TEST(FileSystemContract, MoveEntryFailsWithTheReasonAlone) {
  const TempDir dir;
  WriteFile(dir.path() / "moved_files" / "a.png", "new");
  WriteFile(dir.path() / "acme_files" / "a.png", "old");
  WriteFile(dir.path() / "acme.htm", "old");
  fs::create_directories(dir.path() / "empty_files");
  const std::pair<std::string, std::string> cases[] = {
      {dir.sub("moved_files"), dir.sub("acme_files")},   // no folder is replaced
      {dir.sub("moved_files"), dir.sub("empty_files")},  // not even an empty one
      {dir.sub("moved_files"), dir.sub("acme.htm")},     // nor a file by a folder
      {dir.sub("acme.htm"), dir.sub("acme_files")},      // nor a folder by a file
      {dir.sub("missing.htm"), dir.sub("acme.htm")},
      {dir.sub("moved_files/a.png"), dir.sub("missing/a.png")},
  };
  for (const auto& [from, to] : cases) {
    SCOPED_TRACE(from + " to " + to);
    try {
      platform::MoveEntry(from, to);
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& failure) {
      const std::string reason = failure.what();
      EXPECT_FALSE(reason.empty());
      EXPECT_EQ(reason.find(dir.str()), std::string::npos) << reason;
    }
  }
  EXPECT_EQ(ReadFile(dir.path() / "acme_files" / "a.png"), "old");
  EXPECT_EQ(ReadFile(dir.path() / "moved_files" / "a.png"), "new");
  EXPECT_EQ(ReadFile(dir.path() / "acme.htm"), "old");
  EXPECT_TRUE(fs::is_directory(dir.path() / "empty_files"));
}

// Flushing leaves every file and folder as it was, links included, at any depth; a
// folder that is not there fails the flush, naming it.
TEST(FileSystemContract, FlushTreeKeepsTheTreeAndNamesAMissingFolder) {
  const TempDir dir;
  WriteFile(dir.path() / "sig" / "acme.htm", "page");
  WriteFile(dir.path() / "sig" / "acme_files" / "deep" / "a.png", "image");
  std::error_code error;
  fs::create_symlink(dir.path() / "missing", dir.path() / "sig" / "dangling", error);
  platform::FlushTree(dir.sub("sig"));
  platform::FlushFolder(dir.sub("sig"));
  EXPECT_EQ(ReadFile(dir.path() / "sig" / "acme.htm"), "page");
  EXPECT_EQ(ReadFile(dir.path() / "sig" / "acme_files" / "deep" / "a.png"), "image");
  EXPECT_EQ(!error, platform::LookAt(dir.sub("sig/dangling")).link);

  for (const auto& flush : {platform::FlushTree, platform::FlushFolder}) {
    try {
      flush(dir.sub("missing"));
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& failure) {
      EXPECT_NE(std::string(failure.what()).find(dir.sub("missing")), std::string::npos) << failure.what();
    }
  }
}

}  // namespace
