// Closing running programs by executable name. A program is asked to close first, so
// that it can save its open work, and ended by force only when it does not go in time.
// A process that outlives even that is given up, so that closing all processes of a
// name always comes to an end.
#include <algorithm>

#include "quibutil/quibutil.h"
#include "text/ascii.h"

void TQuibUtil::ListProcesses(std::vector<platform::ProcessEntry>& list, std::string_view exeName) const {
  platform::ListProcesses(list, exeName);
}

bool TQuibUtil::KillProcess(const std::string& exeName) {
  std::vector<platform::ProcessEntry> processes;
  ListProcesses(processes, exeName);
  const std::uint32_t self = platform::CurrentProcessId();
  const auto found =
      std::find_if(processes.begin(), processes.end(), [&](const platform::ProcessEntry& entry) {
        return entry.id != self && text::AsciiEqualIgnoringCase(entry.exeName, exeName) &&
               std::find(givenUp_.begin(), givenUp_.end(), entry.id) == givenUp_.end();
      });
  if (found == processes.end()) return false;

  const std::uint32_t id = found->id;
  if (platform::AskProcessToClose(id) && platform::WaitForProcessExit(id, closeWaits_.asked)) return true;
  ++forcedEnds_;
  if (!platform::TerminateProcessById(id) || !platform::WaitForProcessExit(id, closeWaits_.forced))
    givenUp_.push_back(id);
  return true;
}

bool TQuibUtil::KillAllProcesses(const std::string& exeName) {
  bool any = false;
  while (KillProcess(exeName)) any = true;
  return any;
}
