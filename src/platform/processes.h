// Lists and ends running processes.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct ProcessEntry {
  std::string exeName;  // the executable's file name without its folder, e.g. "outlook.exe"
  std::uint32_t id = 0;
};

// Fills `list` afresh with the running processes of the user the program runs as.
// Throws std::runtime_error naming the system's reason when the enumeration cannot
// start. Processes of other users, and
// those whose owner cannot be read, are left out, as are processes that cannot be
// inspected. Windows: a Toolhelp32 snapshot, a process being the user's when the user
// SID of its token equals that of the program's own token. POSIX: /proc, a process
// being the user's when its real user id is the program's; the name is the last
// component of /proc/PID/exe, else the process's comm. When `exeName` is given, only
// the processes of that name (ASCII letters in any case) are listed, and a process's
// owner is looked at only once its name matches.
void ListProcesses(std::vector<ProcessEntry>& list, std::string_view exeName = {});

// The identifier of the calling process.
std::uint32_t CurrentProcessId();

// Whether a process with this identifier still runs, whoever owns it. Never fails; an
// identifier that cannot be told about counts as running, so that a caller deciding
// whether to clear away that process's work errs on the side of leaving it.
// POSIX: kill(id, 0) and the state in /proc/<id>/stat (a zombie has ended).
// Windows: OpenProcess and whether the process object is signalled.
bool ProcessIsRunning(std::uint32_t id);

// When the process started, as a number that tells apart two processes that had the
// same identifier one after the other; 0 when it cannot be read (the process has gone,
// or cannot be inspected). POSIX: the start time in /proc/<id>/stat (clock ticks since
// boot). Windows: the creation time GetProcessTimes gives (100 ns units).
std::uint64_t ProcessStartTime(std::uint32_t id);

// The name of this machine as its administrator knows it: UTF-8 text, never empty
// ("localhost" when the system gives none). POSIX: the host name. Windows: the
// computer name.
std::string MachineName();

// A name for the machine and the set of processes among which this process's
// identifier means this process: two processes with the same ProcessScope can ask about
// each other by identifier. UTF-8 text, never empty. POSIX: MachineName and the
// number of the process-id namespace ("host:4026531836"). Windows: MachineName.
std::string ProcessScope();

// Asks the process to end on its own, so it can save its work. Returns false when the
// request could not be delivered. Windows: WM_CLOSE to its top-level windows.
// POSIX: SIGTERM.
bool AskProcessToClose(std::uint32_t id);

// Waits until the process is gone or `timeout` has passed; returns whether it is gone.
bool WaitForProcessExit(std::uint32_t id, std::chrono::milliseconds timeout);

// Ends the process at once. Returns false when that was refused or the process is
// gone already. Windows: TerminateProcess with the exit code the process reports.
// POSIX: SIGKILL.
bool TerminateProcessById(std::uint32_t id);

}  // namespace platform
