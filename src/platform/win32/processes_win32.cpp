// Processes on Windows: a Toolhelp32 snapshot lists them, keeping those whose token
// carries the program's own user SID; a polite request to close is WM_CLOSE to every
// top-level window the process owns; the forced end is TerminateProcess with the exit
// code the process reports.
#include <windows.h>
#include <tlhelp32.h>

#include <stdexcept>
#include <vector>

#include "platform/processes.h"
#include "platform/win32/owned_win32.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/windows_error.h"
#include "text/ascii.h"

namespace platform {
namespace {

struct CloseRequest {
  DWORD processId;
  bool posted;
};

BOOL CALLBACK PostCloseIfOwned(HWND window, LPARAM parameter) {
  auto* request = reinterpret_cast<CloseRequest*>(parameter);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  if (owner == request->processId && PostMessageA(window, WM_CLOSE, 0, 0)) request->posted = true;
  return TRUE;
}

// The user SID in the token of `process`, as its bytes; empty when the token cannot be
// opened or read.
std::vector<BYTE> TokenUserSid(HANDLE process) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &token)) return {};
  const win32::OwnedHandle owned(token);
  DWORD size = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  if (size == 0) return {};
  std::vector<BYTE> buffer(size);
  if (!GetTokenInformation(token, TokenUser, buffer.data(), size, &size)) return {};
  const PSID sid = reinterpret_cast<const TOKEN_USER*>(buffer.data())->User.Sid;
  if (!IsValidSid(sid)) return {};
  const BYTE* bytes = static_cast<const BYTE*>(sid);
  return std::vector<BYTE>(bytes, bytes + GetLengthSid(sid));
}

// Whether the process runs as the user `self` names. One that cannot be opened, or
// whose token cannot be read, is not taken for the user's.
bool RunsAs(DWORD id, const std::vector<BYTE>& self) {
  const win32::OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
  if (!process) return false;
  const std::vector<BYTE> sid = TokenUserSid(process.get());
  return !sid.empty() && sid == self;
}

}  // namespace

void ListProcesses(std::vector<ProcessEntry>& list, std::string_view exeName) {
  list.clear();
  const win32::OwnedHandle snapshot(win32::NoneIfInvalid(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0)));
  if (!snapshot)
    throw std::runtime_error("Could not list the running processes: " + win32::ErrorText(GetLastError()));
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  const std::vector<BYTE> self = TokenUserSid(GetCurrentProcess());
  if (self.empty()) return;  // without its own SID, no process is known to be the user's
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more;
       more = Process32NextW(snapshot.get(), &entry)) {
    std::string name = win32::Utf8(entry.szExeFile);
    if (!exeName.empty() && !text::AsciiEqualIgnoringCase(name, exeName)) continue;
    if (RunsAs(entry.th32ProcessID, self)) list.push_back({std::move(name), entry.th32ProcessID});
  }
}

bool AskProcessToClose(std::uint32_t id) {
  CloseRequest request{id, false};
  EnumWindows(PostCloseIfOwned, reinterpret_cast<LPARAM>(&request));
  return request.posted;
}

bool WaitForProcessExit(std::uint32_t id, std::chrono::milliseconds timeout) {
  const win32::OwnedHandle process(OpenProcess(SYNCHRONIZE, FALSE, id));
  if (!process) return true;  // nothing of that identifier left to wait for
  const auto milliseconds = timeout.count() < 0 ? 0 : timeout.count();
  const DWORD wait = milliseconds >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(milliseconds);
  return WaitForSingleObject(process.get(), wait) == WAIT_OBJECT_0;
}

std::uint32_t CurrentProcessId() { return GetCurrentProcessId(); }

// A process object is signalled once the process has ended, whatever its exit code
// (which may itself be STILL_ACTIVE, as after TerminateProcessById).
bool ProcessIsRunning(std::uint32_t id) {
  const win32::OwnedHandle process(OpenProcess(SYNCHRONIZE, FALSE, id));
  if (!process) return GetLastError() != ERROR_INVALID_PARAMETER;  // no such process
  return WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

// A process that has ended may still be opened while somebody holds a handle to it;
// it has no start time any more.
std::uint64_t ProcessStartTime(std::uint32_t id) {
  const win32::OwnedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, id));
  FILETIME created{}, exited{}, kernel{}, user{};
  if (!process || WaitForSingleObject(process.get(), 0) != WAIT_TIMEOUT ||
      !GetProcessTimes(process.get(), &created, &exited, &kernel, &user))
    return 0;
  return (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

std::string MachineName() {
  wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
  if (!GetComputerNameW(name, &size) || size == 0) return "localhost";
  return win32::Utf8(std::wstring(name, size));
}

std::string ProcessScope() { return MachineName(); }

bool TerminateProcessById(std::uint32_t id) {
  const win32::OwnedHandle process(
      OpenProcess(PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, id));
  if (!process) return false;
  if (WaitForSingleObject(process.get(), 0) == WAIT_OBJECT_0) return false;  // ended already: nothing to end
  DWORD exitCode = 0;
  GetExitCodeProcess(process.get(), &exitCode);
  return TerminateProcess(process.get(), exitCode) != 0;
}

}  // namespace platform
