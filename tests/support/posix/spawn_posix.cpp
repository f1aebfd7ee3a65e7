#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

#include "support/posix/spawn.h"
#include "support/temp_dir.h"

pid_t Spawn(const std::vector<std::string>& arguments, const std::string& logPath,
            const std::map<std::string, std::string>& environment) {
  std::vector<std::string> copy = arguments;
  std::vector<char*> argv;
  for (std::string& argument : copy) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (log < 0) throw std::runtime_error("cannot open " + logPath);
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(126);
    const int nothing = open("/dev/null", O_RDONLY);
    if (nothing >= 0) dup2(nothing, STDIN_FILENO);
    dup2(log, STDOUT_FILENO);
    dup2(log, STDERR_FILENO);
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    // A server starts with no signal blocked, whatever the test process blocks for itself
    // (pennrove_test_directory blocks SIGTERM to wait for it), so that SIGTERM stops it.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(log);
  if (child < 0) throw std::runtime_error("fork failed");
  return child;
}

bool WaitForExit(pid_t child, std::chrono::steady_clock::duration timeout, int& status) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

void RunToCompletion(const std::vector<std::string>& arguments, const std::string& logPath,
                     const std::map<std::string, std::string>& environment, std::chrono::seconds timeout,
                     const std::string& what) {
  const pid_t child = Spawn(arguments, logPath, environment);
  int status = 0;
  if (!WaitForExit(child, timeout, status)) {
    EndChild(child, std::chrono::seconds(0));
    throw std::runtime_error(what + " did not finish in time:\n" + ReadFile(logPath));
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error(what + " failed:\n" + ReadFile(logPath));
}

void EndChild(pid_t child, std::chrono::steady_clock::duration timeout) {
  if (child <= 0) return;
  kill(child, SIGCONT);  // a frozen child cannot act on SIGTERM
  kill(child, SIGTERM);
  int status = 0;
  if (!WaitForExit(child, timeout, status)) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
}

bool AcceptsConnections(int port) {
  const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool connected = connect(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(probe);
  return connected;
}
