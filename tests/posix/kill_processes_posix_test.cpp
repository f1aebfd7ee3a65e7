// Closing the mail client: real processes of ours, started under the mail client's name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <future>
#include <memory>
#include <thread>

#include "quibutil/quibutil.h"
#include "support/child_process.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

// Shorter than the shipped waits, so that the stubborn process costs half a second.
constexpr CloseWaits kQuickWaits{500ms, 5s};

// A copy of the sleeper program at `folder`/`name`.
std::string SleeperCopy(const TempDir& dir, const std::string& folder, const std::string& name) {
  const std::filesystem::path copy = dir.path() / folder / name;
  std::filesystem::create_directories(copy.parent_path());
  std::filesystem::copy_file(PENNROVE_SLEEPER, copy);
  return copy.string();
}

TEST(KillAllProcesses, EndsEveryProcessOfTheNameAndNoOther) {
  TempDir dir;
  ChildProcess first(SleeperCopy(dir, "a", "outlook.exe"), {});
  ChildProcess stubborn(SleeperCopy(dir, "b", "outlook.exe"), {"--ignore-term"});
  ChildProcess upper(SleeperCopy(dir, "c", "OUTLOOK.EXE"), {});
  ChildProcess other(SleeperCopy(dir, "d", "outlook.exe.bak"), {});

  TQuibUtil util({"pennrove"}, kQuickWaits);
  util.KillAllProcesses("outlook.exe");

  ASSERT_TRUE(first.Ended());
  ASSERT_TRUE(stubborn.Ended());
  ASSERT_TRUE(upper.Ended());
  EXPECT_EQ(first.EndingSignal(), SIGTERM) << "asked to close first";
  EXPECT_EQ(upper.EndingSignal(), SIGTERM);
  EXPECT_EQ(stubborn.EndingSignal(), SIGKILL) << "ended by force when it would not close";
  EXPECT_FALSE(other.Ended());
  EXPECT_FALSE(util.KillProcess("outlook.exe")) << "a new listing finds none";
}

// A mail client that something starts again at once (a watchdog, a kiosk shell) is
// closed once: closing ends what ran when it began, and so comes to an end.
TEST(KillAllProcesses, EndsOnlyWhatRanWhenItBegan) {
  TempDir dir;
  const std::string client = SleeperCopy(dir, "a", "outlook.exe");
  auto watchdog = std::make_unique<ChildProcess>(
      "/bin/bash", std::vector<std::string>{"-c", "echo ready; while :; do \"$0\" >/dev/null; done", client});
  TQuibUtil util({"pennrove"}, kQuickWaits);
  std::vector<platform::ProcessEntry> running;
  for (int tries = 0; tries < 200 && running.empty(); ++tries) {
    util.ListProcesses(running, "outlook.exe");
    if (running.empty()) std::this_thread::sleep_for(10ms);
  }
  ASSERT_FALSE(running.empty());
  auto closing = std::async(std::launch::async, [&] { return util.KillAllProcesses("outlook.exe"); });
  const bool ended = closing.wait_for(20s) == std::future_status::ready;
  watchdog.reset();  // no more new ones: a closing that went on ends now
  EXPECT_TRUE(ended) << "closing went on with the processes started after it began";
  EXPECT_TRUE(closing.get());
}

// On a shared machine the run ends only the mail client of its own user, even when
// that user is root, who could end any process.
TEST(KillAllProcesses, LeavesAnotherUsersMailClientRunning) {
  if (getuid() != 0)
    GTEST_SKIP() << "starting a process under another user id needs root; this test runs as uid " << getuid();
  TempDir dir;
  ChildProcess others(SleeperCopy(dir, "a", "outlook.exe"), {"--uid", "65534"});
  ChildProcess ours(SleeperCopy(dir, "b", "outlook.exe"), {});

  TQuibUtil util({"pennrove"}, kQuickWaits);
  std::vector<platform::ProcessEntry> list;
  ASSERT_NO_THROW(util.ListProcesses(list));
  const auto listed = [&](std::uint32_t id) {
    return std::any_of(list.begin(), list.end(), [&](const auto& e) { return e.id == id; });
  };
  EXPECT_TRUE(listed(ours.id()));
  EXPECT_FALSE(listed(others.id())) << "another user's process is not listed";

  util.KillAllProcesses("outlook.exe");
  EXPECT_TRUE(ours.Ended());
  EXPECT_FALSE(others.Ended(std::chrono::milliseconds(200))) << "another user's mail client survives";
}

TEST(KillProcess, FindsNothingWhenNoProcessHasTheName) {
  TQuibUtil util({"pennrove"}, kQuickWaits);
  EXPECT_FALSE(util.KillProcess("pennrove-no-such-program.exe"));
}

TEST(ListProcesses, NamesProcessesByTheirExecutable) {
  TempDir dir;
  ChildProcess child(SleeperCopy(dir, "a", "Outlook.exe"), {});
  std::vector<platform::ProcessEntry> list{{"stale", 1}};
  ASSERT_NO_THROW(TQuibUtil({"pennrove"}).ListProcesses(list));
  const auto found =
      std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.id == child.id(); });
  ASSERT_NE(found, list.end());
  EXPECT_EQ(found->exeName, "Outlook.exe");
  EXPECT_EQ(std::count_if(list.begin(), list.end(), [](const auto& e) { return e.exeName == "stale"; }), 0);
}

}  // namespace
