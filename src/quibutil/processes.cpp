// Closing running programs by executable name. A program is asked to close first, so
// that it can save its open work, and ended by force only when it does not go in time.
// A process that outlives even that is given up, and closing all processes of a name
// ends those running when it starts, so that it always comes to an end.
#include <algorithm>

#include "quibutil/quibutil.h"
#include "text/ascii.h"

void TQuibUtil::ListProcesses(std::vector<platform::ProcessEntry>& list, std::string_view exeName) const {
  platform::ListProcesses(list, exeName);
}

namespace {

bool Named(const platform::ProcessEntry& entry, const std::string& exeName) {
  return entry.id != platform::CurrentProcessId() && text::AsciiEqualIgnoringCase(entry.exeName, exeName);
}

}  // namespace

void TQuibUtil::EndProcess(std::uint32_t id) {
  if (platform::AskProcessToClose(id) && platform::WaitForProcessExit(id, closeWaits_.asked)) return;
  ++forcedEnds_;
  if (!platform::TerminateProcessById(id) || !platform::WaitForProcessExit(id, closeWaits_.forced))
    givenUp_.push_back(id);
}

bool TQuibUtil::KillProcess(const std::string& exeName) {
  std::vector<platform::ProcessEntry> processes;
  ListProcesses(processes, exeName);
  const auto found =
      std::find_if(processes.begin(), processes.end(), [&](const platform::ProcessEntry& entry) {
        return Named(entry, exeName) &&
               std::find(givenUp_.begin(), givenUp_.end(), entry.id) == givenUp_.end();
      });
  if (found == processes.end()) return false;
  EndProcess(found->id);
  return true;
}

// Only the processes that run when it starts: one that a watchdog starts again at once
// must not keep the run closing programs for ever.
bool TQuibUtil::KillAllProcesses(const std::string& exeName) {
  std::vector<platform::ProcessEntry> processes;
  ListProcesses(processes, exeName);
  bool any = false;
  for (const platform::ProcessEntry& entry : processes) {
    if (!Named(entry, exeName)) continue;
    EndProcess(entry.id);
    any = true;
  }
  return any;
}
