// Closing running programs by executable name.
#include <stdexcept>

#include "quibutil/quibutil.h"

bool TQuibUtil::ListProcesses(std::vector<platform::ProcessEntry>& list) const {
  return platform::ListProcesses(list);
}

bool TQuibUtil::KillProcess(const std::string&) {
  throw std::runtime_error("closing the mail client is not built yet");
}

void TQuibUtil::KillAllProcesses(const std::string& exeName) {
  while (KillProcess(exeName)) {
  }
}
