// A logon storm against slapd: 1,000 logons, 50 at a time, of the program (an update of
// examples/acme, each into a data folder of its own, as on a terminal server) next to
// `ldapsearch -x` of the same attributes of the same entry run the same way. Each storm
// gives the server's processor time per logon (utime + stime of /proc/<pid>/stat of
// slapd, before and after), the clients' processor time per logon (the children's
// usage) and the p50 and p99 of the logons' wall-clock time. The sides run one after
// the other in each repeat, in the opposite order in the next, kRepeats repeats; a
// figure is the median of the repeats' ratios to ldapsearch with their min-max, once on
// a quiet volume and once with a writer busy on the same one (a process writing and
// flushing 32 MB files over and over in the folder the logons write to).
//
// The program runs twice over: reaching the server by the name corp.example, from
// which it takes the search base (the common case on Active Directory), and by its
// address, from which it cannot and reads the server's root entry first. The name must
// resolve to 127.0.0.1 (scripts/bench.sh runs this bench with a hosts file of its own);
// where it does not, that side is left out and said so. Goals: server processor time per
// logon at most 1.0x ldapsearch's, client p99 at most 1.2x.
//
// PENNROVE_BENCH_PROGRAM names another build of the program to time in place of this
// one (for figures before and after a change).
#include <fcntl.h>
#include <netdb.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "logon_runs.h"
#include "platform/account.h"
#include "support/posix/spawn.h"
#include "support/slapd_server.h"
#include "support/temp_dir.h"

namespace {

constexpr int kLogons = 1000;
constexpr int kAtOnce = 50;
constexpr int kRepeats = 3;
constexpr const char* kDomainName = "corp.example";

using Clock = std::chrono::steady_clock;
using Environment = std::map<std::string, std::string>;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The value at fraction `q` of the sorted `values` (nearest rank).
double Quantile(std::vector<double> values, double q) {
  std::sort(values.begin(), values.end());
  const auto rank = static_cast<std::size_t>(q * static_cast<double>(values.size()) + 0.5);
  return values[std::min(values.size() - 1, rank > 0 ? rank - 1 : 0)];
}

// The processor time (user and system) of process `pid` so far, in seconds.
double ProcessSeconds(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::size_t close = stat.rfind(')');  // the name may hold blanks
  if (close == std::string::npos) throw std::runtime_error("cannot read the server's processor time");
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  double ticks = 0;
  for (int number = 3; fields >> field && number <= 15; ++number) {
    if (number == 14 || number == 15) ticks += std::stod(field);  // utime, stime
  }
  return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double ChildrenSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct StormCost {
  double serverMs = 0;  // per logon
  double clientMs = 0;  // per logon
  double p50Ms = 0;
  double p99Ms = 0;
};

// One side of the storm: the command line and environment of logon `i`.
struct Side {
  std::string name;
  std::function<std::vector<std::string>(int)> command;
  std::function<Environment(int)> environment;
};

StormCost Storm(const Side& side, pid_t server) {
  std::map<pid_t, Clock::time_point> running;
  std::vector<double> walls;
  const double serverBefore = ProcessSeconds(server);
  const double clientBefore = ChildrenSeconds();
  int next = 0;
  while (static_cast<int>(walls.size()) < kLogons) {
    while (static_cast<int>(running.size()) < kAtOnce && next < kLogons) {
      const Clock::time_point start = Clock::now();
      running[Spawn(side.command(next), "/dev/null", side.environment(next))] = start;
      ++next;
    }
    int status = 0;
    const pid_t ended = waitpid(-1, &status, 0);
    if (ended < 0) throw std::runtime_error("waitpid failed");
    const auto found = running.find(ended);
    if (found == running.end()) {
      if (ended == server) throw std::runtime_error("the directory server ended");
      continue;
    }
    walls.push_back(std::chrono::duration<double, std::milli>(Clock::now() - found->second).count());
    running.erase(found);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      throw std::runtime_error(side.name + ": a logon failed");
  }
  const double serverSeconds = ProcessSeconds(server) - serverBefore;
  const double clientSeconds = ChildrenSeconds() - clientBefore;
  return {serverSeconds * 1e3 / kLogons, clientSeconds * 1e3 / kLogons, Quantile(walls, 0.5),
          Quantile(walls, 0.99)};
}

// A process that writes and flushes 32 MB files in `folder` over and over until it is
// ended; its pid.
pid_t BusyWriter(const std::string& folder) {
  const pid_t child = fork();
  if (child != 0) return child;
  const std::vector<char> block(1 << 20, 'w');
  const std::string path = folder + "/busy-writer";
  for (;;) {
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (file < 0) _exit(1);
    for (int i = 0; i < 32; ++i) {
      if (write(file, block.data(), block.size()) != static_cast<ssize_t>(block.size())) _exit(1);
    }
    fsync(file);
    close(file);
  }
}

bool Resolves(const std::string& name) {
  addrinfo* found = nullptr;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0) return false;
  freeaddrinfo(found);
  return true;
}

std::string Spread(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  char text[96];
  std::snprintf(text, sizeof text, "%.2fx [%.2f-%.2f]", Median(values), values.front(), values.back());
  return text;
}

}  // namespace

int main() {
  SlapdServer& server = TestDirectory();
  const std::string address = server.Address();
  const std::string port = address.substr(address.find(':'));
  const TempDir home;
  const std::string user = platform::UserName();

  std::vector<std::string> search = {
      "-x", "-LLL", "-H", "ldap://" + address, "-b", SlapdServer::kBaseDn, "(sAMAccountName=" + user + ")"};
  for (const std::string& name : bench::AcmeAttributes()) search.push_back(name);
  // No Kerberos credentials: both sides bind anonymously.
  const Environment quiet = {{"KRB5CCNAME", "FILE:" + home.sub("no-ticket")}};
  const auto logonHome = [&](int i) {
    Environment environment = quiet;
    environment["HOME"] = home.sub("logon" + std::to_string(i));
    environment["XDG_DATA_HOME"] = home.sub("logon" + std::to_string(i)) + "/data";
    return environment;
  };
  const auto update = [&](const std::string& domain) {
    return [&, domain](int) {
      return std::vector<std::string>{bench::Program(), "/PATH:" + bench::kAcme, "/DOMAIN:" + domain};
    };
  };
  std::vector<Side> sides;
  sides.push_back({"ldapsearch -x",
                   [&](int) {
                     std::vector<std::string> command = {LDAPSEARCH};
                     command.insert(command.end(), search.begin(), search.end());
                     return command;
                   },
                   [&](int) { return quiet; }});
  if (Resolves(kDomainName)) {
    sides.push_back({"update by the domain's name", update(kDomainName + port), logonHome});
  } else {
    std::printf("%s does not resolve here: the update by the domain's name is left out\n", kDomainName);
  }
  sides.push_back({"update by address (reads the root entry)", update(address), logonHome});

  for (const bool busy : {false, true}) {
    pid_t writer = busy ? BusyWriter(home.path().string()) : -1;
    std::map<std::string, std::vector<StormCost>> costs;
    for (int repeat = 0; repeat < kRepeats; ++repeat) {
      std::vector<const Side*> order;
      for (const Side& side : sides) order.push_back(&side);
      if (repeat % 2) std::reverse(order.begin(), order.end());
      for (const Side* side : order) {
        costs[side->name].push_back(Storm(*side, server.ProcessId()));
        for (int i = 0; i < kLogons; ++i) std::filesystem::remove_all(home.sub("logon" + std::to_string(i)));
      }
    }
    if (writer > 0) {
      kill(writer, SIGKILL);
      waitpid(writer, nullptr, 0);
    }
    std::printf("\nStorm of %d logons, %d at a time, against slapd%s (%d repeats, alternating):\n", kLogons,
                kAtOnce, busy ? ", a writer busy on the same volume" : "", kRepeats);
    const std::vector<StormCost>& base = costs[sides.front().name];
    for (const Side& side : sides) {
      const std::vector<StormCost>& mine = costs[side.name];
      std::vector<double> server, client, p50, p99, serverRatio, clientRatio, p50Ratio, p99Ratio;
      for (int r = 0; r < kRepeats; ++r) {
        server.push_back(mine[r].serverMs);
        client.push_back(mine[r].clientMs);
        p50.push_back(mine[r].p50Ms);
        p99.push_back(mine[r].p99Ms);
        serverRatio.push_back(mine[r].serverMs / base[r].serverMs);
        clientRatio.push_back(mine[r].clientMs / base[r].clientMs);
        p50Ratio.push_back(mine[r].p50Ms / base[r].p50Ms);
        p99Ratio.push_back(mine[r].p99Ms / base[r].p99Ms);
      }
      std::printf("  %-42s server %.3f ms/logon, client %.2f ms/logon, p50 %.1f ms, p99 %.1f ms (medians)\n",
                  side.name.c_str(), Median(server), Median(client), Median(p50), Median(p99));
      if (&side == &sides.front()) continue;
      std::printf("  %-42s / ldapsearch: server %s (goal 1.0x), client %s, p50 %s, p99 %s (goal 1.2x)\n", "",
                  Spread(serverRatio).c_str(), Spread(clientRatio).c_str(), Spread(p50Ratio).c_str(),
                  Spread(p99Ratio).c_str());
    }
    std::fflush(stdout);
  }
  return 0;
}
