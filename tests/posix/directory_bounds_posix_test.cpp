// What a run reads from the directory is bounded: a resolver that never answers holds
// the run no longer than the connection's limit, and an answer larger than the bound
// ends the run before it takes the memory the answer would. Whole runs of the built
// program, each ending with its ERROR line, exit 1 and nothing of the user's touched.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/account.h"
#include "support/posix/data_home.h"
#include "support/posix/refusing_relay.h"
#include "support/posix/run_program_posix.h"
#include "support/slapd_server.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMegabyte = 1024 * 1024;

// The most a refused answer may cost the run, in kilobytes: well under the answers the
// cases send (an unbounded read of the 200 MB value peaked at 622 MB). Under
// AddressSanitizer the peak also holds the allocator's caches and shadow memory, which
// grow with the machine's load (66-180 MB seen without quarantine): there only the 200 MB
// cases can show the fault, and the bound is a little over their answer.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
constexpr bool kSanitized = __has_feature(address_sanitizer);
#else
constexpr bool kSanitized = false;
#endif
constexpr long kMostKilobytes = (kSanitized ? 256 : 64) * 1024;

class DirectoryBounds : public testing::Test {
 protected:
  DirectoryBounds() {
    WriteFile(
        home_.RegistryFile("HKEY_CLASSES_ROOT"),
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CLASSES_ROOT\\Outlook.Application\\CurVer]\r\n"
        "@=\"Outlook.Application.12\"\r\n");
    WriteFile(templates_ / "acme" / "acme.htm", "<p>%displayName% %info%</p>\n");
    WriteFile(templates_ / "rules.ini", "[Sales]\r\nPath=acme\r\nGroup=Sales Team\r\n");
  }

  // Every file below the user's data folder with its bytes.
  std::map<std::string, std::string> DataFiles() const {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(home_.data()))
      files[entry.path().string()] = entry.is_regular_file() ? ReadFile(entry.path()) : "<folder>";
    return files;
  }

  std::map<std::string, std::string> Environment() const {
    return {{"KRB5CCNAME", "FILE:" + (home_.home() / "no-ticket").string()}};
  }

  DataHome home_;
  fs::path templates_ = home_.home() / "templates";
};

std::map<std::string, std::string> Measured(std::map<std::string, std::string> environment) {
  if (kSanitized) environment["ASAN_OPTIONS"] = "detect_leaks=1:quarantine_size_mb=0";
  return environment;
}

struct OversizedCase {
  const char* what;
  bool rules;
  const char* marker;  // which search the relay answers itself
  std::size_t valueBytes;
  int entries;
  std::string answerFor;  // as the ERROR line names it
};

// The answers are far larger than the bound, and than the memory the run may take:
// read whole, as they once were, they would take several times their size.
TEST_F(DirectoryBounds, AnAnswerOverTheBoundEndsTheRunBeforeItIsRead) {
  const std::string entry = "the user's entry (sAMAccountName=" + platform::UserName() + ")";
  const OversizedCase cases[] = {
      {"update, one value", false, "sAMAccountName", 200 * kMegabyte, 1, entry},
      {"update, entries each under the bound", false, "sAMAccountName", 7 * kMegabyte, 3, entry},
      {"rules, the user's entry", true, "sAMAccountName", 200 * kMegabyte, 1, entry},
      {"rules, the user's groups", true, "tokenGroups", 200 * kMegabyte, 1, "the user's groups"},
  };
  for (const OversizedCase& c : cases) {
    SCOPED_TRACE(c.what);
    const OversizedAnswerRelay server(TestDirectory().Address(), c.marker, SlapdServer::kCurrentUserDn,
                                      "info", c.valueBytes, c.entries);
    const auto before = DataFiles();
    const std::string mode =
        c.rules ? "/RULES:" + (templates_ / "rules.ini").string() : "/PATH:" + (templates_ / "acme").string();
    const ProgramResult result =
        RunProgram(PENNROVE_EXE, {mode, "/DOMAIN:" + server.Address()}, Measured(Environment()));
    EXPECT_EQ(result.exitCode, 1);
    ASSERT_FALSE(result.lines.empty());
    EXPECT_EQ(result.lines.back(),
              "ERROR: The directory's answer for " + c.answerFor + " is larger than 16 MB");
    EXPECT_EQ(server.Intercepted(), 1);
    EXPECT_LT(result.peakKilobytes, kMostKilobytes) << "kilobytes at most";
    EXPECT_EQ(DataFiles(), before);
  }
}

// Brings the loopback interface of this network namespace up.
bool LoopbackUp() {
  const int control = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = control >= 0 && ioctl(control, SIOCGIFFLAGS, &request) == 0;
  request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
  up = up && ioctl(control, SIOCSIFFLAGS, &request) == 0;
  if (control >= 0) close(control);
  return up;
}

bool WriteText(const char* path, const std::string& text) {
  const int file = open(path, O_WRONLY | O_CLOEXEC);
  const bool written =
      file >= 0 && write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (file >= 0) close(file);
  return written;
}

// In the child, before the program starts: network and mount namespaces of its own
// (and a user namespace first where the test lacks the privilege), in which the one
// name server, 127.0.0.1, is a socket that takes every query and answers none. The
// socket is inherited by the program, which never reads it. `resolvConf` is bound
// over /etc/resolv.conf there only.
void BehindASilentNameServer(const std::string& resolvConf) {
  if (unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) {
    const std::string uid = std::to_string(geteuid()), gid = std::to_string(getegid());
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS | CLONE_NEWNET) != 0 ||
        !WriteText("/proc/self/setgroups", "deny") ||
        !WriteText("/proc/self/uid_map", uid + " " + uid + " 1\n") ||
        !WriteText("/proc/self/gid_map", gid + " " + gid + " 1\n"))
      _exit(120);
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 || !LoopbackUp()) _exit(121);
  const int silent = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(53);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (silent < 0 || bind(silent, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) _exit(122);
  if (mount(resolvConf.c_str(), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) _exit(123);
  // The outer limit of the test: far beyond the run's own, well below the resolver's.
  alarm(25);
}

// The resolver waits 30 seconds for each query of each name of its search list, so a
// run that waited for it could not end before the alarm. Names that the hosts file
// lacks: one that the search list's domains are tried with, and one with a port.
TEST_F(DirectoryBounds, ASilentNameServerEndsTheRunWithinTheConnectionsLimit) {
  const fs::path resolvConf = home_.home() / "resolv.conf";
  WriteFile(resolvConf, "nameserver 127.0.0.1\nsearch one.test two.test\noptions timeout:30 attempts:2\n");
  const auto before = DataFiles();
  for (const std::string host : {"dc", "dc.corp.test:389"}) {
    SCOPED_TRACE(host);
    const std::string name = host.substr(0, host.find(':'));
    const ProgramResult result =
        RunPreparedProgram(PENNROVE_EXE, {"/PATH:" + (templates_ / "acme").string(), "/DOMAIN:" + host},
                           Environment(), [&] { BehindASilentNameServer(resolvConf.string()); });
    EXPECT_EQ(result.exitCode, 1) << "120 to 123: the namespaces could not be made; 142: the alarm";
    ASSERT_FALSE(result.lines.empty());
    EXPECT_EQ(result.lines.back(), "ERROR: Could not connect to directory " + host + ": name resolution of " +
                                       name + " did not finish in time");
    EXPECT_EQ(DataFiles(), before);
  }
}

}  // namespace
