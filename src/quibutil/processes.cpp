// Closing running programs by executable name. A program is asked to close first, so
// that it can save its open work, and ended by force only when it does not go in time.
// A process that outlives even that is given up, so that closing all processes of a
// name always comes to an end.
#include <algorithm>
#include <chrono>

#include "quibutil/quibutil.h"

namespace {

constexpr std::chrono::seconds kCloseWait{5};   // time a program gets to close on request
constexpr std::chrono::seconds kForcedWait{1};  // time a forced end may take to show

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameExeName(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

}  // namespace

bool TQuibUtil::ListProcesses(std::vector<platform::ProcessEntry>& list) const {
  return platform::ListProcesses(list);
}

bool TQuibUtil::KillProcess(const std::string& exeName) {
  std::vector<platform::ProcessEntry> processes;
  if (!ListProcesses(processes)) return false;
  const std::uint32_t self = platform::CurrentProcessId();
  const auto found =
      std::find_if(processes.begin(), processes.end(), [&](const platform::ProcessEntry& entry) {
        return entry.id != self && SameExeName(entry.exeName, exeName) &&
               std::find(givenUp_.begin(), givenUp_.end(), entry.id) == givenUp_.end();
      });
  if (found == processes.end()) return false;

  const std::uint32_t id = found->id;
  if (platform::AskProcessToClose(id) && platform::WaitForProcessExit(id, kCloseWait)) return true;
  if (!platform::TerminateProcessById(id) || !platform::WaitForProcessExit(id, kForcedWait))
    givenUp_.push_back(id);
  return true;
}

void TQuibUtil::KillAllProcesses(const std::string& exeName) {
  while (KillProcess(exeName)) {
  }
}
