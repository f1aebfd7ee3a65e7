// Runs a command (a process of the test suite) apart from the other programs on the
// machine. Every update run ends all outlook.exe processes of its user, and the tests
// start stand-ins of that name and run the program: beside another run on the machine
// as the same user, each would end the other's.
//
// The command runs in a process-id namespace of its own with its own /proc, so the
// processes the suite lists and ends are its own only. Started by root, it also runs in
// a user namespace of its own in which the ids 0 to 65534 are a block of ids that no
// other program on the machine has (one of 16384 blocks from 2^30 up, held by a lock for
// the length of the run): the command is root inside, but to any run outside its
// processes belong to another user, whom a run ends nothing of. Started by another
// user, it keeps that user's id (an unprivileged user can map no other), so only the
// first half holds. Where the system refuses the namespaces the command runs as it is,
// after a warning.
//
// Usage: pennrove_run_apart <program> [arguments...]; the exit status is the
// program's, or 128 + the signal that ended it.
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr unsigned long kFirstId = 1ul << 30;
constexpr unsigned long kBlockSize = 65536;
constexpr unsigned long kBlocks = 16384;
constexpr const char* kLockFile = "/tmp/pennrove-run-apart.lock";

// Locks one byte of the lock file per block in use; the lock goes with this process
// (a forked child takes none of it). Returns the block's first id, or 0 when no block
// can be held.
unsigned long HoldIdBlock() {
  const int file = open(kLockFile, O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (file < 0) return 0;
  for (unsigned long i = 0; i < kBlocks; ++i) {
    const unsigned long block = (static_cast<unsigned long>(getpid()) + i) % kBlocks;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = static_cast<off_t>(block);
    lock.l_len = 1;
    if (fcntl(file, F_SETLK, &lock) == 0) return kFirstId + block * kBlockSize;
  }
  return 0;
}

bool WriteText(const std::string& path, const std::string& text) {
  const int file = open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (file < 0) return false;
  const bool written = write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return close(file) == 0 && written;
}

// Gives the child's user namespace its ids, from the parent namespace, the only place
// they can be written from. With a block, the last id inside stands for root outside,
// so that root inside may still write where root's files are (the build folder); no
// test process takes that id.
bool MapIds(pid_t child, unsigned long firstId) {
  const std::string proc = "/proc/" + std::to_string(child) + "/";
  if (firstId != 0) {
    const std::string map = "0 " + std::to_string(firstId) + " " + std::to_string(kBlockSize - 1) + "\n" +
                            std::to_string(kBlockSize - 1) + " 0 1\n";
    return WriteText(proc + "uid_map", map) && WriteText(proc + "gid_map", map);
  }
  const std::string uid = std::to_string(geteuid()), gid = std::to_string(getegid());
  return WriteText(proc + "setgroups", "deny") && WriteText(proc + "uid_map", uid + " " + uid + " 1\n") &&
         WriteText(proc + "gid_map", gid + " " + gid + " 1\n");
}

int ExitStatus(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// Waits for `child`, collecting any other process that ends meanwhile (as process 1
// of the namespace, orphans are this process's), and returns its exit status.
int WaitFor(pid_t child) {
  for (;;) {
    int status = 0;
    const pid_t ended = wait(&status);
    if (ended == child) return ExitStatus(status);
    if (ended < 0 && errno != EINTR) return 127;
  }
}

[[noreturn]] void Run(char** command) {
  execvp(command[0], command);
  std::fprintf(stderr, "pennrove_run_apart: cannot run %s: %s\n", command[0], std::strerror(errno));
  _exit(127);
}

// Process 1 of the new process-id namespace: mounts its own /proc, runs the command
// and ends with it, which ends every process left in the namespace.
[[noreturn]] void RunAsFirstProcess(char** command) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
      mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0) {
    std::fprintf(stderr, "pennrove_run_apart: cannot mount /proc: %s\n", std::strerror(errno));
    _exit(127);
  }
  const pid_t child = fork();
  if (child == 0) Run(command);
  _exit(child < 0 ? 127 : WaitFor(child));
}

// The child: enters the new namespaces (telling the parent the system's answer, 0 or
// an error number), waits for its ids, becomes root there when they are a block, and
// starts the namespace's first process.
[[noreturn]] void EnterNamespaces(int toParent, int fromParent, bool block, char** command) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  const int entered = unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWPID) == 0 ? 0 : errno;
  char mapped = 'n';
  if (write(toParent, &entered, sizeof entered) != sizeof entered || entered != 0 ||
      read(fromParent, &mapped, 1) != 1 || mapped != 'y')
    _exit(126);
  if (block && (setresgid(0, 0, 0) != 0 || setgroups(0, nullptr) != 0 || setresuid(0, 0, 0) != 0)) _exit(127);
  const pid_t first = fork();
  if (first == 0) RunAsFirstProcess(command);
  _exit(first < 0 ? 127 : WaitFor(first));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: pennrove_run_apart <program> [arguments...]\n");
    return 2;
  }
  char** command = argv + 1;
  const unsigned long firstId = geteuid() == 0 ? HoldIdBlock() : 0;
  int toParent[2], fromParent[2];
  if (pipe2(toParent, O_CLOEXEC) != 0 || pipe2(fromParent, O_CLOEXEC) != 0) Run(command);
  const pid_t child = fork();
  if (child == 0) EnterNamespaces(toParent[1], fromParent[0], firstId != 0, command);
  close(toParent[1]);
  close(fromParent[0]);
  int entered = ENOSYS;
  if (child < 0 || read(toParent[0], &entered, sizeof entered) != sizeof entered) entered = errno;
  const bool mapped = entered == 0 && MapIds(child, firstId);
  if (!mapped && entered == 0) entered = errno;
  const char answer = mapped ? 'y' : 'n';
  if (child > 0 && write(fromParent[1], &answer, 1) == 1 && mapped) return WaitFor(child);
  if (child > 0) waitpid(child, nullptr, 0);
  std::fprintf(stderr, "pennrove_run_apart: WARNING: no namespaces of its own (%s); running %s as it is\n",
               std::strerror(entered), command[0]);
  Run(command);
}
