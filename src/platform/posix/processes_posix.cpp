#include <stdexcept>

#include "platform/processes.h"

namespace platform {
namespace {
[[noreturn]] void NotBuilt() { throw std::runtime_error("process control is not built yet"); }
}  // namespace
bool ListProcesses(std::vector<ProcessEntry>&) { NotBuilt(); }
bool AskProcessToClose(std::uint32_t) { NotBuilt(); }
bool WaitForProcessExit(std::uint32_t, std::chrono::milliseconds) { NotBuilt(); }
bool TerminateProcessById(std::uint32_t) { NotBuilt(); }
}  // namespace platform
