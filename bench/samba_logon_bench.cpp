// Logons with a group condition against a real Active Directory domain controller
// (Samba's, with 5,000 groups besides its own; run through tests/tools/samba_dc.py,
// as scripts/bench.sh does), as the user "bulk" (in 39 groups) with the user's own
// Kerberos ticket. Targets:
//
// RulesLogon: a /RULES logon whose one section names a group the user is in
//   (examples/acme), next to the /PATH logon of the same template: at most 1.3x
//   wall-clock.
// RulesLogonServerTime: the domain controller's processor time for that /RULES logon
//   (the server's process and its children, from /proc/<pid>/stat), next to its time for
//   `ldapsearch -Y GSSAPI` reading the same attributes of the same entry: at most 1.3x.
//
// Each figure is the median over kRepeats repeats of kPairs alternating pairs (the
// median of each repeat's pairs; processor time as the ratio of each repeat's sums, as
// the server's clock counts in ticks), with the min-max across the repeats.
// PENNROVE_BENCH_PROGRAM names another build of the program to time in place of this
// one (for figures before and after a change).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "directory/ldap_filter.h"
#include "logon_runs.h"
#include "signature/line_buffer.h"
#include "signature/placeholders.h"
#include "signature/rewrite.h"
#include "support/posix/run_program_posix.h"
#include "support/temp_dir.h"

namespace {

constexpr int kPairs = 21;
constexpr int kRepeats = 3;
constexpr const char* kUser = "bulk";
constexpr const char* kNssWrapper = "/usr/lib/x86_64-linux-gnu/libnss_wrapper.so";
using bench::AcmeAttributes;
using bench::kAcme;
using bench::Program;
using Environment = std::map<std::string, std::string>;

std::string Fixture(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) throw std::runtime_error(std::string(name) + " is not set: run through samba_dc.py");
  return value;
}

// The processor time (ticks, user and system) of the server's process and every
// process below it.
long long ServerTicks() {
  const long long server = std::stoll(Fixture("PENNROVE_SAMBA_PID"));
  std::map<long long, std::pair<long long, long long>> processes;  // pid: parent, ticks
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string text;
    try {
      std::ifstream file(entry.path() / "stat");
      text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
      continue;  // the process ended meanwhile
    }
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 2));
    std::vector<std::string> field((std::istream_iterator<std::string>(fields)),
                                   std::istream_iterator<std::string>());
    if (field.size() < 13) continue;  // state, ppid, ... utime (12th), stime (13th) from here
    processes[std::stoll(name)] = {std::stoll(field[1]), std::stoll(field[11]) + std::stoll(field[12])};
  }
  long long ticks = 0;
  for (const auto& [pid, process] : processes) {
    for (long long at = pid; at > 1;) {
      if (at == server) {
        ticks += process.second;
        break;
      }
      const auto up = processes.find(at);
      if (up == processes.end()) break;
      at = up->second.first;
    }
  }
  return ticks;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

std::string Spread(std::vector<double> ratios) {
  std::sort(ratios.begin(), ratios.end());
  char text[96];
  std::snprintf(text, sizeof text, "%.3fx [%.3f-%.3f]", Median(ratios), ratios.front(), ratios.back());
  return text;
}

std::vector<std::string>& Summary() {
  static std::vector<std::string> lines;
  return lines;
}

struct Measured {
  double seconds = 0;
  long long serverTicks = 0;
};

Measured Run(const std::function<bool(int)>& run, int round) {
  const long long ticks = ServerTicks();
  const auto start = std::chrono::steady_clock::now();
  if (!run(round)) throw std::runtime_error("a timed run failed");
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          ServerTicks() - ticks};
}

// kRepeats repeats of kPairs alternating pairs; the ratios of wall-clock medians and of
// the server's processor time, each with its spread.
void Alternate(benchmark::State& state, const std::string& what, const std::function<bool(int)>& measured,
               const std::function<bool(int)>& baseline, bool serverTime, const std::string& goal) {
  for (auto _ : state) {
    std::vector<double> wall, server, mineMs, theirMs;
    try {
      for (int repeat = 0; repeat < kRepeats; ++repeat) {
        std::vector<double> mine, theirs;
        long long mineTicks = 0, theirTicks = 0;
        for (int round = 0; round < kPairs; ++round) {
          const Measured a = Run(measured, repeat * kPairs + round);
          const Measured b = Run(baseline, repeat * kPairs + round);
          mine.push_back(a.seconds);
          theirs.push_back(b.seconds);
          mineTicks += a.serverTicks;
          theirTicks += b.serverTicks;
        }
        wall.push_back(Median(mine) / Median(theirs));
        mineMs.push_back(Median(mine) * 1e3);
        theirMs.push_back(Median(theirs) * 1e3);
        const double tick = 1e3 / static_cast<double>(sysconf(_SC_CLK_TCK));
        server.push_back(theirTicks ? static_cast<double>(mineTicks) / static_cast<double>(theirTicks) : 0);
        if (serverTime) {
          state.counters["server_ms_run"] = static_cast<double>(mineTicks) * tick / kPairs;
          state.counters["server_ms_base"] = static_cast<double>(theirTicks) * tick / kPairs;
        }
      }
    } catch (const std::runtime_error& failure) {
      state.SkipWithError(failure.what());
      return;
    }
    char line[512];
    std::snprintf(line, sizeof line, "%s: wall %s (%.1f ms / %.1f ms), server processor time %s (%s)",
                  what.c_str(), Spread(wall).c_str(), Median(mineMs), Median(theirMs), Spread(server).c_str(),
                  goal.c_str());
    Summary().push_back(line);
    state.counters["wall_ratio"] = Median(wall);
    state.counters["server_ratio"] = Median(server);
  }
}

struct Logon {
  TempDir home;
  Environment environment;
  std::string rules;

  Logon() {
    const std::string passwd = home.sub("passwd"), group = home.sub("group");
    std::ofstream(passwd) << kUser << ":x:" << geteuid() << ":" << getegid() << "::" << home.str()
                          << ":/bin/sh\n";
    std::ofstream(group) << "users:x:" << getegid() << ":\n";
    environment = {{"KRB5CCNAME", "FILE:" + Fixture("PENNROVE_SAMBA_TICKETS") + "/" + kUser},
                   {"LD_PRELOAD", kNssWrapper},
                   {"NSS_WRAPPER_PASSWD", passwd},
                   {"NSS_WRAPPER_GROUP", group},
                   {"NSS_WRAPPER_DISABLE_DEEPBIND", "1"}};
    rules = home.sub("rules.ini");
    std::ofstream(rules) << "[Acme]\nPath=" << kAcme << "\nGroup=Bulk Group 0007\nNew=yes\n";
  }

  // A logon with `mode` from an empty data folder, so that it deploys everything anew.
  bool operator()(const std::string& mode, int round) const {
    const std::string folder = home.sub("run" + std::to_string(round));
    std::filesystem::remove_all(folder);
    Environment run = environment;
    run["HOME"] = folder;
    run["XDG_DATA_HOME"] = folder + "/data";
    return RunProgramDroppingOutput(Program(), {mode, "/DOMAIN:" + Fixture("PENNROVE_SAMBA_DC")}, run) == 0;
  }
};

void RulesLogon(benchmark::State& state) {
  const Logon logon;
  Alternate(
      state, "/RULES logon with a Group condition / /PATH logon",
      [&](int round) { return logon("/RULES:" + logon.rules, round); },
      [&](int round) { return logon("/PATH:" + kAcme, round); }, false, "target wall at most 1.3x");
}
BENCHMARK(RulesLogon)->Iterations(1)->Unit(benchmark::kMillisecond);

void RulesLogonServerTime(benchmark::State& state) {
  const Logon logon;
  std::vector<std::string> search = {"-Q",
                                     "-Y",
                                     "GSSAPI",
                                     "-LLL",
                                     "-H",
                                     "ldap://" + Fixture("PENNROVE_SAMBA_DC"),
                                     "-b",
                                     "DC=corp,DC=example",
                                     std::string("(sAMAccountName=") + kUser + ")"};
  for (const std::string& name : AcmeAttributes()) search.push_back(name);
  Alternate(
      state, "/RULES logon with a Group condition / ldapsearch -Y GSSAPI",
      [&](int round) { return logon("/RULES:" + logon.rules, round); },
      [&](int) { return RunProgramDroppingOutput(LDAPSEARCH, search, logon.environment) == 0; }, true,
      "target server processor time at most 1.3x");
}
BENCHMARK(RulesLogonServerTime)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  std::printf("\nSummary (program %s):\n", Program().c_str());
  for (const std::string& line : Summary()) std::printf("  %s\n", line.c_str());
  benchmark::Shutdown();
  return 0;
}
