// The contract of replacing a file's whole content (platform/replacement_file.h), the
// same for both builds, on real files: the target holds the old content or the whole
// new one, the temporary file beside it goes, and failures carry the reason alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>

#include "platform/file_system.h"
#include "platform/processes.h"
#include "platform/replacement_file.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(platform::PathText(entry.path().filename()));
  return names;
}

// What the new content is written as, and what the target then holds.
TEST(ReplacementFileContract, CommitPutsTheWholeNewContentInPlace) {
  const std::string big(1 << 20, 'x');
  struct Case {
    const char* what;
    std::string name;                 // the target in the test's folder
    std::optional<std::string> old;   // the target's content before, if there is one
    std::vector<std::string> pieces;  // written one after another
    std::string expected;
  };
  const Case cases[] = {
      {"an existing file", "acme.htm", "old content", {"new ", "content"}, "new content"},
      {"a new file", "acme.htm", std::nullopt, {"new"}, "new"},
      {"nothing written", "acme.htm", "old content", {}, ""},
      {"a large content in pieces", "acme.htm", "old", {big, "", big}, big + big},
      {"a name beyond ASCII", "Podpis \u0141\u00F3d\u017A.htm", "old", {"\u0141"}, "\u0141"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TempDir dir;
    const std::string target = dir.sub("") + c.name;
    if (c.old) WriteFile(platform::FileSystemPath(target), *c.old);
    platform::ReplacementFile file(target);
    for (const std::string& piece : c.pieces) file.Write(piece);
    EXPECT_EQ(ReadFile(platform::FileSystemPath(target)), c.old.value_or(""))
        << "the old content until the commit";
    file.Commit();
    EXPECT_EQ(ReadFile(platform::FileSystemPath(target)), c.expected);
    EXPECT_EQ(Names(dir.path()), std::set<std::string>{c.name}) << "the temporary file is gone";
  }
}

// Until the commit the new content lies in "<target>.pennrove-<host>-<process>-...tmp";
// without a commit the target keeps its old content and the temporary file goes.
TEST(ReplacementFileContract, WithoutCommitTheTargetStaysAndTheTemporaryFileGoes) {
  const TempDir dir;
  WriteFile(dir.path() / "acme.htm", "old");
  {
    platform::ReplacementFile file(dir.sub("acme.htm"));
    file.Write("new");
    const std::set<std::string> names = Names(dir.path());
    ASSERT_EQ(names.size(), 2u);
    const std::string temporary = *names.begin() == "acme.htm" ? *names.rbegin() : *names.begin();
    const std::string process = "-" + std::to_string(platform::CurrentProcessId()) + "-";
    EXPECT_TRUE(temporary.starts_with("acme.htm.pennrove-") && temporary.ends_with(".tmp") &&
                temporary.find(process) != std::string::npos)
        << temporary;
  }
  EXPECT_EQ(ReadFile(dir.path() / "acme.htm"), "old");
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"acme.htm"});
}

// Two writers of one target at once each get a temporary file of their own.
TEST(ReplacementFileContract, EachWriterHasATemporaryFileOfItsOwn) {
  const TempDir dir;
  platform::ReplacementFile first(dir.sub("acme.htm"));
  platform::ReplacementFile second(dir.sub("acme.htm"));
  first.Write("first");
  second.Write("second");
  EXPECT_EQ(Names(dir.path()).size(), 2u);
  first.Commit();
  second.Commit();
  EXPECT_EQ(ReadFile(dir.path() / "acme.htm"), "second");
}

// The new file keeps the old one's permissions (on Windows the file library sees only
// the read-only attribute, which a file being replaced cannot have).
TEST(ReplacementFileContract, TheNewFileKeepsTheOldPermissions) {
  const TempDir dir;
  WriteFile(dir.path() / "acme.htm", "old");
  const fs::perms kept = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;
  fs::permissions(dir.path() / "acme.htm", kept);
  const fs::perms before = fs::status(dir.path() / "acme.htm").permissions();
  platform::ReplacementFile file(dir.sub("acme.htm"));
  file.Write("new");
  file.Commit();
  EXPECT_EQ(fs::status(dir.path() / "acme.htm").permissions(), before);
}

// A failure carries the system's reason only: the caller names the file.
TEST(ReplacementFileContract, FailuresCarryTheReasonAlone) {
  const TempDir dir;
  fs::create_directories(dir.path() / "acme_files");
  WriteFile(dir.path() / "acme_files" / "a.png", "png");
  const auto reason = [&](const std::function<void()>& attempt) {
    try {
      attempt();
    } catch (const std::runtime_error& failure) {
      return std::string(failure.what());
    }
    return std::string("no failure");
  };
  const std::string missingFolder =
      reason([&] { platform::ReplacementFile file(dir.sub("missing/acme.htm")); });
  const std::string onAFolder = reason([&] {
    platform::ReplacementFile file(dir.sub("acme_files"));
    file.Write("new");
    file.Commit();
  });
  for (const std::string& text : {missingFolder, onAFolder}) {
    EXPECT_FALSE(text.empty());
    EXPECT_NE(text, "no failure");
    EXPECT_EQ(text.find(dir.str()), std::string::npos) << text;
  }
  EXPECT_EQ(ReadFile(dir.path() / "acme_files" / "a.png"), "png");
  EXPECT_EQ(Names(dir.path()), std::set<std::string>{"acme_files"}) << "no temporary file stays";
}

}  // namespace
