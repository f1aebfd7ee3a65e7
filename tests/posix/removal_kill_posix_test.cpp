// /EXTRACT and /DELETE stopped at every step by the tracer (a real SIGKILL at the N-th
// call of a kind): an extraction leaves its destination absent or complete, a removal
// leaves the signature whole or gone from the user's view (no page), and the next run
// of the same command completes.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Every file below `folder` with its content, by relative path; folders as "name/";
// work folders of the program left out.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  if (!fs::exists(folder)) return files;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    if (it->path().filename().string().starts_with(".pennrove-")) {
      it.disable_recursion_pending();
      continue;
    }
    const std::string name = fs::relative(it->path(), folder).string();
    files[it->is_directory() ? name + "/" : name] = it->is_directory() ? "" : ReadFile(it->path());
  }
  return files;
}

bool HoldsWork(const fs::path& folder) {
  if (!fs::exists(folder)) return false;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.path().filename().string().starts_with(".pennrove-")) return true;
  return false;
}

const std::map<std::string, std::string> kSignature = {
    {"acme.htm", "<p>page</p>\r\n"},
    {"acme.rtf", "{\\rtf1 rich\\par}\r\n"},
    {"acme.txt", "text\r\n"},
    {"acme_files/", ""},
    {"acme_files/image001.png", "picture one"},
    {"acme_files/image002.png", "picture two"},
};

struct Lane {
  TempDir root;
  fs::path signatures = root.path() / "data" / "microsoft" / "signatures";
  std::map<std::string, std::string> environment = {
      {"HOME", root.sub("home")}, {"XDG_DATA_HOME", root.sub("data")}, {"ASAN_OPTIONS", "detect_leaks=0"}};

  void PutSignature() const {
    fs::remove_all(signatures);
    for (const auto& [name, content] : kSignature) {
      if (name.ends_with("/")) {
        fs::create_directories(signatures / name);
      } else {
        WriteFile(signatures / name, content);
      }
    }
  }

  // Runs pennrove with `arguments`, killed at the `step`-th call of `calls`.
  ProgramResult KilledAt(const std::string& calls, int step,
                         const std::vector<std::string>& arguments) const {
    std::vector<std::string> traced = {"-f",
                                       "-o",
                                       "/dev/null",
                                       "-e",
                                       "inject=" + calls + ":signal=SIGKILL:when=" + std::to_string(step),
                                       PENNROVE_EXE};
    traced.insert(traced.end(), arguments.begin(), arguments.end());
    return RunProgram("/usr/bin/strace", traced, environment);
  }
};

const std::vector<std::string> kCalls = {"rename,renameat,renameat2", "mkdir,mkdirat", "openat",
                                         "unlink,unlinkat,rmdir"};

TEST(KilledRemoval, LeavesTheSignatureWholeOrGoneAndTheNextRunCompletes) {
  for (const std::string& calls : kCalls) {
    const Lane lane;
    bool completed = false;
    for (int step = 1; step <= 200 && !completed; ++step) {
      SCOPED_TRACE(calls + ", killed at call " + std::to_string(step));
      lane.PutSignature();
      const ProgramResult killed = lane.KilledAt(calls, step, {"/DELETE:acme"});
      completed = killed.exitCode == 0;
      if (!completed) {
        ASSERT_EQ(killed.exitCode, 128 + SIGKILL);
        const auto left = Snapshot(lane.signatures);
        const bool whole = left == kSignature;
        EXPECT_TRUE(whole || !left.contains("acme.htm")) << testing::PrintToString(left);
      }
      const ProgramResult next = RunProgram(PENNROVE_EXE, {"/DELETE:acme"}, lane.environment);
      EXPECT_EQ(next.exitCode, 0) << testing::PrintToString(next.lines);
      EXPECT_EQ(Snapshot(lane.signatures), (std::map<std::string, std::string>{}));
      EXPECT_FALSE(HoldsWork(lane.signatures));
    }
    EXPECT_TRUE(completed) << calls << ": no run completed";
  }
}

TEST(KilledExtraction, LeavesTheDestinationAbsentOrCompleteAndTheNextRunCompletes) {
  for (const std::string& calls : kCalls) {
    const Lane lane;
    lane.PutSignature();
    bool completed = false;
    for (int step = 1; step <= 200 && !completed; ++step) {
      SCOPED_TRACE(calls + ", killed at call " + std::to_string(step));
      const fs::path out = lane.root.path() / "out" / std::to_string(step) / "acme";
      const std::vector<std::string> extract = {"/EXTRACT:" + out.string()};
      const ProgramResult killed = lane.KilledAt(calls, step, extract);
      completed = killed.exitCode == 0;
      if (!completed) {
        ASSERT_EQ(killed.exitCode, 128 + SIGKILL);
        const auto left = Snapshot(out);
        EXPECT_TRUE(left.empty() || left == kSignature) << testing::PrintToString(left);
        if (left.empty()) {
          const ProgramResult next = RunProgram(PENNROVE_EXE, extract, lane.environment);
          EXPECT_EQ(next.exitCode, 0) << testing::PrintToString(next.lines);
        }
      }
      EXPECT_EQ(Snapshot(out), kSignature);
      EXPECT_EQ(Snapshot(lane.signatures), kSignature) << "the signature itself is never touched";
    }
    EXPECT_TRUE(completed) << calls << ": no run completed";
  }
}

}  // namespace
