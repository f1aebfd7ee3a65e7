// Processes on POSIX, read from /proc. A process that has ended but not yet been
// collected by its parent (a zombie) is no longer running, so it is neither listed nor
// waited for. Only the processes of the user pennrove runs as (the same real user id)
// are listed, so that on a shared machine, even run by root, it never ends another
// user's program.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "platform/posix/owned_posix.h"
#include "platform/processes.h"
#include "text/ascii.h"
#include "text/numbers.h"

namespace platform {

namespace {

constexpr std::chrono::milliseconds kPollInterval{20};
constexpr const char* kDeletedSuffix = " (deleted)";

std::string ProcFile(std::uint32_t id, const char* name) {
  return "/proc/" + std::to_string(id) + "/" + name;
}

bool ParseProcessId(const char* text, std::uint32_t& id) {
  const std::optional<std::uint32_t> value = text::ReadNumber<std::uint32_t>(text);
  if (!value || *value > INT32_MAX) return false;
  id = *value;
  return true;
}

// The fields of /proc/<id>/stat after the command name (which ends at the last ')' and
// may itself hold blanks): the state letter first. Empty when it cannot be read.
std::string StatFields(std::uint32_t id) {
  std::ifstream file(ProcFile(id, "stat"));
  std::stringstream content;
  content << file.rdbuf();
  const std::string stat = content.str();
  const auto close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? std::string() : stat.substr(close + 2);
}

// The process's state letter ('R', 'S', 'Z', ...), or 0 when it cannot be read.
char ProcessState(std::uint32_t id) {
  const std::string fields = StatFields(id);
  return fields.empty() ? '\0' : fields[0];
}

// Sends `signal` to the one process `id`; ids that kill() would take for a process
// group (0 and those that become negative) are refused.
bool SendSignal(std::uint32_t id, int signal) {
  if (id == 0 || id > INT32_MAX) {
    errno = ESRCH;
    return false;
  }
  return kill(static_cast<pid_t>(id), signal) == 0;
}

// The real user id of the process, from the "Uid:" line of its status; nothing when it
// cannot be read (the process has gone, or /proc hides it).
std::optional<uid_t> RealUserId(std::uint32_t id) {
  std::ifstream status(ProcFile(id, "status"));
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Uid:", 0) != 0) continue;
    std::istringstream fields(line.substr(4));
    unsigned long long real = 0;
    if (fields >> real) return static_cast<uid_t>(real);
    return std::nullopt;
  }
  return std::nullopt;
}

bool HasEnded(char state) { return state == 'Z' || state == 'X'; }

// The last component of the executable's path, else the command name; empty when
// neither can be read.
std::string ExecutableName(std::uint32_t id) {
  std::string target(4096, '\0');
  const ssize_t length = readlink(ProcFile(id, "exe").c_str(), target.data(), target.size());
  if (length > 0) {
    target.resize(static_cast<std::size_t>(length));
    const std::string suffix = kDeletedSuffix;
    if (target.size() > suffix.size() &&
        target.compare(target.size() - suffix.size(), suffix.size(), suffix) == 0) {
      target.resize(target.size() - suffix.size());
    }
    return target.substr(target.find_last_of('/') + 1);
  }
  std::ifstream comm(ProcFile(id, "comm"));
  std::string name;
  std::getline(comm, name);
  return name;
}

}  // namespace

void ListProcesses(std::vector<ProcessEntry>& list, std::string_view exeName) {
  list.clear();
  const DirectoryStream proc(opendir("/proc"));
  if (!proc)
    throw std::runtime_error(std::string("Could not list the running processes in /proc: ") +
                             std::strerror(errno));
  const uid_t self = getuid();
  while (const dirent* entry = readdir(proc.get())) {
    std::uint32_t id = 0;
    if (!ParseProcessId(entry->d_name, id)) continue;
    // The name first: on a busy machine most processes are passed over by it alone,
    // without their owner and state being read.
    std::string name = ExecutableName(id);
    if (name.empty() || (!exeName.empty() && !text::AsciiEqualIgnoringCase(name, exeName))) continue;
    if (RealUserId(id) != self) continue;
    const char state = ProcessState(id);
    if (state == '\0' || HasEnded(state)) continue;
    list.push_back(ProcessEntry{std::move(name), id});
  }
}

std::uint32_t CurrentProcessId() { return static_cast<std::uint32_t>(getpid()); }

bool ProcessIsRunning(std::uint32_t id) {
  if (!SendSignal(id, 0) && errno == ESRCH) return false;
  return !HasEnded(ProcessState(id));
}

// The start time is the 20th field after the command name (the 22nd of the line).
std::uint64_t ProcessStartTime(std::uint32_t id) {
  std::istringstream fields(StatFields(id));
  std::string field;
  for (int i = 0; i < 20; ++i) {
    if (!(fields >> field)) return 0;
  }
  return text::ReadNumber<std::uint64_t>(field).value_or(0);
}

std::string MachineName() {
  char host[256] = {};
  return gethostname(host, sizeof host - 1) == 0 && host[0] != '\0' ? host : "localhost";
}

// The namespace's number is that of the link /proc/self/ns/pid ("pid:[4026531836]").
std::string ProcessScope() {
  std::string scope = MachineName();
  std::string link(256, '\0');
  const ssize_t length = readlink("/proc/self/ns/pid", link.data(), link.size());
  if (length > 0) {
    link.resize(static_cast<std::size_t>(length));
    const auto open = link.find('['), close = link.find(']');
    if (open != std::string::npos && close > open) scope += ":" + link.substr(open + 1, close - open - 1);
  }
  return scope;
}

bool AskProcessToClose(std::uint32_t id) { return SendSignal(id, SIGTERM); }

bool WaitForProcessExit(std::uint32_t id, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    const bool gone = (!SendSignal(id, 0) && errno == ESRCH) || HasEnded(ProcessState(id));
    if (gone) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(kPollInterval);
  }
}

bool TerminateProcessById(std::uint32_t id) { return SendSignal(id, SIGKILL); }

}  // namespace platform
