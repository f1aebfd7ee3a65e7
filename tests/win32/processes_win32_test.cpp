// Process control on Windows beyond the shared contract (processes_contract_test.cpp):
// closing every copy of the mail client through the utility component, and a process
// without windows, which cannot be asked to close.
#include <windows.h>
#include <gtest/gtest.h>

#include "platform/processes.h"
#include "quibutil/quibutil.h"
#include "support/stand_in_process.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using Ending = StandInProcess::Ending;

TEST(Win32Processes, KillAllProcessesClosesOrEndsEveryMailClientCopyAndNoOther) {
  TempDir dir;
  StandInProcess polite(dir.path() / "a" / "outlook.exe", false);
  StandInProcess stubborn(dir.path() / "b" / "OUTLOOK.EXE", true);
  StandInProcess other(dir.path() / "c" / "outlook2.exe", false);

  TQuibUtil util({"pennrove"}, {1s, 5s});  // shorter than the shipped waits
  util.KillAllProcesses("outlook.exe");

  EXPECT_EQ(polite.WaitForEnd(5s), Ending::Closed) << "closed on request";
  EXPECT_EQ(stubborn.WaitForEnd(5s), Ending::Terminated) << "terminated with the code it reported";
  EXPECT_EQ(other.WaitForEnd(0ms), Ending::Running);
  EXPECT_FALSE(util.KillProcess("outlook.exe")) << "a new listing finds none";
}

TEST(Win32Processes, TellsARunningProcessFromAnEndedOne) {
  TempDir dir;
  EXPECT_TRUE(platform::ProcessIsRunning(platform::CurrentProcessId()));
  StandInProcess program(dir.path() / "one" / "outlook.exe", true);
  EXPECT_TRUE(platform::ProcessIsRunning(program.id()));
  ASSERT_TRUE(platform::TerminateProcessById(program.id()));
  ASSERT_EQ(program.WaitForEnd(10s), Ending::Terminated);
  EXPECT_FALSE(platform::ProcessIsRunning(program.id()));
}

TEST(Win32Processes, AProcessWithoutWindowsCannotBeAskedToClose) {
  EXPECT_FALSE(platform::AskProcessToClose(GetCurrentProcessId()));
}

}  // namespace
