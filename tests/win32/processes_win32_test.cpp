// Process control against real processes: copies of a small window program of ours,
// named as the mail client, one that closes when asked and one that refuses.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "platform/processes.h"
#include "quibutil/quibutil.h"
#include "support/temp_dir.h"

namespace {

using namespace std::chrono_literals;

// A started copy of the window program; terminated on destruction if still running.
class WindowProgram {
 public:
  WindowProgram(const std::filesystem::path& exe, bool stubborn) {
    std::string commandLine = "\"" + exe.string() + "\"" + (stubborn ? " /stubborn" : "");
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessA(exe.string().c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info_)) {
      throw std::runtime_error("cannot start " + exe.string());
    }
    CloseHandle(info_.hThread);
  }
  ~WindowProgram() {
    if (WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(info_.hProcess, 1);
    CloseHandle(info_.hProcess);
  }
  WindowProgram(const WindowProgram&) = delete;
  WindowProgram& operator=(const WindowProgram&) = delete;

  std::uint32_t id() const { return info_.dwProcessId; }
  bool Ended(DWORD milliseconds = 0) const { return WaitForSingleObject(info_.hProcess, milliseconds) == WAIT_OBJECT_0; }
  DWORD ExitCode() const {
    DWORD code = 0;
    GetExitCodeProcess(info_.hProcess, &code);
    return code;
  }

 private:
  PROCESS_INFORMATION info_{};
};

std::filesystem::path CopyAs(const TempDir& dir, const std::string& folder, const std::string& name) {
  const auto target = dir.path() / folder / name;
  std::filesystem::create_directories(target.parent_path());
  std::filesystem::copy_file(WINDOW_APP_EXE, target);
  return target;
}

// Asks until the program's window exists (it takes a moment after the start).
bool AskUntilDelivered(std::uint32_t id) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (platform::AskProcessToClose(id)) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

TEST(Win32Processes, ListsClosesAndTerminatesTheMailClientCopies) {
  TempDir dir;
  WindowProgram polite(CopyAs(dir, "a", "outlook.exe"), false);
  WindowProgram stubborn(CopyAs(dir, "b", "OUTLOOK.EXE"), true);

  std::vector<platform::ProcessEntry> list = {{"stale", 1}};
  ASSERT_TRUE(platform::ListProcesses(list));
  const auto listed = [&](const std::string& name, std::uint32_t id) {
    return std::any_of(list.begin(), list.end(), [&](const auto& entry) {
      return entry.id == id && CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, entry.exeName.c_str(), -1,
                                              name.c_str(), -1) == CSTR_EQUAL;
    });
  };
  EXPECT_TRUE(listed("outlook.exe", polite.id()));
  EXPECT_TRUE(listed("outlook.exe", stubborn.id()));
  EXPECT_FALSE(listed("stale", 1)) << "the list is filled afresh";

  ASSERT_TRUE(AskUntilDelivered(polite.id()));
  EXPECT_TRUE(platform::WaitForProcessExit(polite.id(), 5s));
  EXPECT_EQ(polite.ExitCode(), 0u);

  ASSERT_TRUE(AskUntilDelivered(stubborn.id()));
  EXPECT_FALSE(platform::WaitForProcessExit(stubborn.id(), 300ms));
  EXPECT_TRUE(platform::TerminateProcessById(stubborn.id()));
  EXPECT_TRUE(platform::WaitForProcessExit(stubborn.id(), 5s));
  EXPECT_EQ(stubborn.ExitCode(), static_cast<DWORD>(STILL_ACTIVE)) << "ended with the code it reported";

  // Both gone: nothing left to ask, terminate or wait for.
  EXPECT_FALSE(platform::AskProcessToClose(stubborn.id()));
  ASSERT_TRUE(platform::ListProcesses(list));
  EXPECT_FALSE(listed("outlook.exe", polite.id()));
  EXPECT_FALSE(listed("outlook.exe", stubborn.id()));
}

// Waits until the process shows a top-level window, without sending it anything.
bool HasWindowSoon(std::uint32_t id) {
  struct Search {
    DWORD id;
    bool found;
  };
  for (int attempt = 0; attempt < 100; ++attempt) {
    Search search{id, false};
    EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
          auto* search = reinterpret_cast<Search*>(context);
          DWORD owner = 0;
          GetWindowThreadProcessId(window, &owner);
          if (owner == search->id) search->found = true;
          return !search->found;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.found) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

TEST(Win32Processes, KillAllProcessesClosesOrEndsEveryMailClientCopyAndNoOther) {
  TempDir dir;
  WindowProgram polite(CopyAs(dir, "a", "outlook.exe"), false);
  WindowProgram stubborn(CopyAs(dir, "b", "OUTLOOK.EXE"), true);
  WindowProgram other(CopyAs(dir, "c", "outlook2.exe"), false);
  for (const WindowProgram* program : {&polite, &stubborn, &other}) ASSERT_TRUE(HasWindowSoon(program->id()));

  TQuibUtil util({"pennrove"});
  util.KillAllProcesses("outlook.exe");

  ASSERT_TRUE(polite.Ended(5000));
  ASSERT_TRUE(stubborn.Ended(5000));
  EXPECT_EQ(polite.ExitCode(), 0u) << "closed on request";
  EXPECT_EQ(stubborn.ExitCode(), static_cast<DWORD>(STILL_ACTIVE)) << "terminated with the code it reported";
  EXPECT_FALSE(other.Ended());
  EXPECT_FALSE(util.KillProcess("outlook.exe")) << "a new listing finds none";
}

TEST(Win32Processes, TellsARunningProcessFromAnEndedOne) {
  TempDir dir;
  EXPECT_TRUE(platform::ProcessIsRunning(platform::CurrentProcessId()));
  WindowProgram program(CopyAs(dir, "one", "outlook.exe"), true);
  EXPECT_TRUE(platform::ProcessIsRunning(program.id()));
  ASSERT_TRUE(platform::TerminateProcessById(program.id()));
  ASSERT_TRUE(program.Ended(10000));
  EXPECT_FALSE(platform::ProcessIsRunning(program.id()));
}

TEST(Win32Processes, AProcessWithoutWindowsCannotBeAskedToClose) {
  EXPECT_FALSE(platform::AskProcessToClose(GetCurrentProcessId()));
}

}  // namespace
