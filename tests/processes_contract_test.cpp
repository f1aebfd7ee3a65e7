// The contract of listing and ending processes (platform/processes.h), the same for
// both builds, on real processes: stand-ins for the mail client (StandInProcess), one
// that closes when asked and one that does not.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "platform/paths.h"
#include "platform/processes.h"
#include "support/stand_in_process.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using Ending = StandInProcess::Ending;

// The names the list gives process `id` (none when it is not listed).
std::vector<std::string> NamesOf(const std::vector<platform::ProcessEntry>& list, std::uint32_t id) {
  // Returning a list instead of one name keeps two cases apart: an id that is not listed gives an
  // empty list, and an id listed twice gives two names.
  std::vector<std::string> names;
  for (const platform::ProcessEntry& entry : list) {
    if (entry.id == id) names.push_back(entry.exeName);
  }
  return names;
}

std::string Lower(std::string text) {
  // Only the bytes A to Z change, so "Outlook.EXE" becomes "outlook.exe" while the bytes of a name
  // beyond ASCII stay as they are.
  for (char& c : text) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  return text;
}

TEST(ProcessesContract, ListsEveryRunningProcessByItsExecutablesNameAfresh) {
  TempDir dir;
  const StandInProcess lower(dir.path() / "a" / "outlook.exe", false);
  const StandInProcess mixed(dir.path() / "b" / "Outlook.EXE", false);
  std::vector<platform::ProcessEntry> list = {{"stale.exe", 4000000000u}};
  ASSERT_NO_THROW(platform::ListProcesses(list));
  // Comparing with a list of one name checks the spelling and also that the process is listed
  // once.
  EXPECT_EQ(NamesOf(list, lower.id()), std::vector<std::string>{"outlook.exe"});
  EXPECT_EQ(NamesOf(list, mixed.id()), std::vector<std::string>{"Outlook.EXE"});
  EXPECT_TRUE(NamesOf(list, 4000000000u).empty()) << "the list is filled afresh";

  // Entries carry a bare file name, so the folder is cut from the program's path before the two
  // are compared.
  const std::string program = std::filesystem::path(platform::ProgramPath()).filename().string();
  const std::vector<std::string> own = NamesOf(list, platform::CurrentProcessId());
  ASSERT_EQ(own.size(), 1u) << "the calling process is listed once";
  EXPECT_EQ(Lower(own.front()), Lower(program));

  // Asked for one name, in any letter case: those processes only, each under its own
  // spelling.
  ASSERT_NO_THROW(platform::ListProcesses(list, "OUTLOOK.exe"));
  EXPECT_EQ(NamesOf(list, lower.id()), std::vector<std::string>{"outlook.exe"});
  EXPECT_EQ(NamesOf(list, mixed.id()), std::vector<std::string>{"Outlook.EXE"});
  for (const platform::ProcessEntry& entry : list) EXPECT_EQ(Lower(entry.exeName), "outlook.exe");
}

TEST(ProcessesContract, AProcessAskedToCloseEndsOnItsOwn) {
  TempDir dir;
  StandInProcess mailClient(dir.path() / "outlook.exe", false);
  EXPECT_TRUE(platform::AskProcessToClose(mailClient.id()));
  // A true answer to the request says nothing yet about the exit, which is awaited separately.
  EXPECT_TRUE(platform::WaitForProcessExit(mailClient.id(), 10s));
  EXPECT_EQ(mailClient.WaitForEnd(10s), Ending::Closed);
}

TEST(ProcessesContract, AProcessThatIgnoresTheRequestIsEndedByForce) {
  TempDir dir;
  StandInProcess mailClient(dir.path() / "outlook.exe", true);
  EXPECT_TRUE(platform::AskProcessToClose(mailClient.id()));
  // The wait has to run out here, so it is short; the waits for an end that must come allow 10
  // seconds.
  EXPECT_FALSE(platform::WaitForProcessExit(mailClient.id(), 300ms));
  // With a zero timeout this only looks at the present state: the unanswered request left the
  // process running.
  EXPECT_EQ(mailClient.WaitForEnd(0ms), Ending::Running);
  EXPECT_TRUE(platform::TerminateProcessById(mailClient.id()));
  EXPECT_TRUE(platform::WaitForProcessExit(mailClient.id(), 10s));
  EXPECT_EQ(mailClient.WaitForEnd(10s), Ending::Terminated);
}

TEST(ProcessesContract, AProcessThatIsGoneIsNotListedAskedOrEnded) {
  TempDir dir;
  StandInProcess mailClient(dir.path() / "outlook.exe", false);
  const std::uint32_t id = mailClient.id();
  ASSERT_TRUE(platform::TerminateProcessById(id));
  // The end is awaited first, so that the checks below do not race with the process's exit.
  ASSERT_EQ(mailClient.WaitForEnd(10s), Ending::Terminated);

  std::vector<platform::ProcessEntry> list;
  ASSERT_NO_THROW(platform::ListProcesses(list));
  EXPECT_TRUE(NamesOf(list, id).empty());
  EXPECT_FALSE(platform::AskProcessToClose(id));
  EXPECT_FALSE(platform::TerminateProcessById(id));
  // A process that is already gone counts as exited, even when no time is given to wait.
  EXPECT_TRUE(platform::WaitForProcessExit(id, 0ms));
}

TEST(ProcessesContract, AStartTimeIsReadWhileTheProcessRunsAndTheScopeIsStable) {
  const std::uint64_t own = platform::ProcessStartTime(platform::CurrentProcessId());
  // Zero is kept for "no such process", so a running one must give something else.
  EXPECT_NE(own, 0u);
  EXPECT_EQ(platform::ProcessStartTime(platform::CurrentProcessId()), own);

  TempDir dir;
  StandInProcess other(dir.path() / "outlook.exe", false);
  // The id is kept to ask about the same process before and after its end.
  const std::uint32_t id = other.id();
  const std::uint64_t start = platform::ProcessStartTime(id);
  EXPECT_NE(start, 0u);
  EXPECT_EQ(platform::ProcessStartTime(id), start);
  ASSERT_TRUE(platform::TerminateProcessById(id));
  ASSERT_EQ(other.WaitForEnd(10s), Ending::Terminated);
  EXPECT_EQ(platform::ProcessStartTime(id), 0u) << "a process that is gone has none";

  EXPECT_FALSE(platform::ProcessScope().empty());
  EXPECT_EQ(platform::ProcessScope(), platform::ProcessScope());
}

}  // namespace
