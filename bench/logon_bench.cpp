// Whole logon runs of the built program (started as a logon script starts it), each
// timed by the wall clock next to its baseline in the same process: the two are
// started alternately, kPairs times each, so that a busy moment of the machine falls
// on both, and the ratio of their medians is reported. Targets:
//
// KerberosUpdate: an update of examples/acme with a Kerberos ticket, against the
//   directory that answers only Kerberos clients (the test realm's KDC, slapd with
//   SASL GSSAPI), next to `ldapsearch -Q -Y GSSAPI` reading the same attributes of the
//   user's entry on the same server: at most 1.0x.
// AnonymousUpdate: the same without a ticket against the anonymous directory, next to
//   per_placeholder_search -1 (one bind, one search for the same attributes): at most
//   1.0x.
// NothingToDoLogon: a logon with nothing new (the signature and the settings as a run
//   before left them), next to an anonymous `ldapsearch -x` of the same attributes on
//   the same server: at most 1.0x.
// ApplyReply<n>: /APPLY /REPLY on a profile of n Outlook mail accounts (two values
//   written each) next to the same on one account: 10,000 at most 3x, growth linear.
// CompanionFiles<n>: an update whose template's companion folder holds n files next
//   to the same template without them: at most 50 µs per file, growth linear (fewer
//   pairs for the larger folders, whose files take the disk long to write and remove).
//
// Each update and /APPLY run starts from an empty data folder, so that it deploys and
// writes everything afresh. PENNROVE_BENCH_PROGRAM names another build of the program
// to time in place of this one (for figures before and after a change).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "directory/ldap_filter.h"
#include "platform/account.h"
#include "registry_stores.h"
#include "signature/line_buffer.h"
#include "signature/placeholders.h"
#include "signature/rewrite.h"
#include "support/posix/kerberos_realm.h"
#include "support/posix/run_program_posix.h"
#include "support/run_program.h"
#include "support/slapd_server.h"
#include "support/temp_dir.h"

namespace {

constexpr int kPairs = 21;
const std::string kAcme = std::string(PENNROVE_SOURCE_DIR) + "/examples/acme";
using Environment = std::map<std::string, std::string>;

std::string Program() {
  const char* other = getenv("PENNROVE_BENCH_PROGRAM");
  return other && *other ? other : PENNROVE_EXE;
}

// The attribute names examples/acme asks the directory for, each once.
std::vector<std::string> AcmeAttributes() {
  std::set<std::string> seen;
  std::vector<std::string> names;
  LineBuffer buffer;
  for (const char* extension : signature::kSignatureExtensions) {
    for (const std::string& name : signature::PlaceholderNames(kAcme + "/acme" + extension, buffer)) {
      if (IsPlainAttributeName(name) && seen.insert(name).second) names.push_back(name);
    }
  }
  return names;
}

std::string UserFilter() { return "(sAMAccountName=" + platform::UserName() + ")"; }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// Runs `prepare` (not timed) and then `run` (timed); the wall-clock seconds of `run`.
double Timed(const std::function<void(int)>& prepare, const std::function<bool(int)>& run, int round) {
  prepare(round);
  const auto start = std::chrono::steady_clock::now();
  const bool ok = run(round);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!ok) throw std::runtime_error("a timed run failed");
  return seconds;
}

struct Side {
  std::function<void(int)> prepare = [](int) {};
  std::function<bool(int)> run;
};

std::vector<std::string>& Summary() {
  static std::vector<std::string> lines;
  return lines;
}

// Times `measured` and `baseline` alternately, `pairs` times each, and reports their
// medians (ms) and the ratio; `goal` says the target in the summary.
void Alternate(benchmark::State& state, const std::string& what, const Side& measured, const Side& baseline,
               const std::string& goal, int pairs = kPairs) {
  for (auto _ : state) {
    std::vector<double> mine, theirs;
    try {
      for (int round = 0; round < pairs; ++round) {
        mine.push_back(Timed(measured.prepare, measured.run, round));
        theirs.push_back(Timed(baseline.prepare, baseline.run, round));
      }
    } catch (const std::runtime_error& failure) {
      state.SkipWithError(failure.what());
      return;
    }
    const double run = Median(mine), base = Median(theirs);
    state.counters["run_ms"] = run * 1e3;
    state.counters["baseline_ms"] = base * 1e3;
    state.counters["ratio"] = run / base;
    char line[512];
    std::snprintf(line, sizeof line, "%s: %.1f ms / %.1f ms = %.3fx (median of %d, alternating; %s)",
                  what.c_str(), run * 1e3, base * 1e3, run / base, pairs, goal.c_str());
    Summary().push_back(line);
  }
}

// Whether the run ended well. What it printed is read as it comes and dropped, as a
// logon script's console does: keeping 10,000 lines would time this process's work too.
bool Succeeds(const std::string& program, const std::vector<std::string>& arguments,
              const Environment& environment) {
  return RunProgramDroppingOutput(program, arguments, environment) == 0;
}

// A fresh data folder for run `round` below `home`: the run deploys everything anew.
Environment FreshHome(const TempDir& home, int round, Environment environment) {
  const std::string folder = home.sub("run" + std::to_string(round));
  environment["HOME"] = folder;
  environment["XDG_DATA_HOME"] = folder + "/data";
  return environment;
}

void KerberosUpdate(benchmark::State& state) {
  const KerberosRealm& realm = TestKerberosRealm();
  const std::string address = KerberosTestDirectory().Address();
  const TempDir home;
  Environment environment = realm.ClientEnvironment();
  environment["KRB5CCNAME"] = "FILE:" + home.sub("ticket");
  realm.GetTicket(environment["KRB5CCNAME"], KerberosRealm::kRealm, std::chrono::hours(2));
  std::vector<std::string> search = {
      "-Q", "-Y", "GSSAPI", "-LLL", "-H", "ldap://" + address, "-b", SlapdServer::kBaseDn, UserFilter()};
  for (const std::string& name : AcmeAttributes()) search.push_back(name);
  Side update, ldapsearch;
  update.prepare = [&](int round) { std::filesystem::remove_all(home.sub("run" + std::to_string(round))); };
  update.run = [&](int round) {
    return Succeeds(Program(), {"/PATH:" + kAcme, "/DOMAIN:" + address}, FreshHome(home, round, environment));
  };
  ldapsearch.run = [&](int) { return Succeeds(LDAPSEARCH, search, environment); };
  Alternate(state, "update of examples/acme with a Kerberos ticket / ldapsearch -Q -Y GSSAPI", update,
            ldapsearch, "target at most 1.0x");
}
BENCHMARK(KerberosUpdate)->Iterations(1)->Unit(benchmark::kMillisecond);

void AnonymousUpdate(benchmark::State& state) {
  const std::string address = TestDirectory().Address();
  const TempDir home;
  const Environment environment = {{"KRB5CCNAME", "FILE:" + home.sub("no-ticket")}};
  std::vector<std::string> search = {"-1", address, SlapdServer::kBaseDn, UserFilter()};
  for (const std::string& name : AcmeAttributes()) search.push_back(name);
  Side update, oneSearch;
  update.run = [&](int round) {
    return Succeeds(Program(), {"/PATH:" + kAcme, "/DOMAIN:" + address}, FreshHome(home, round, environment));
  };
  oneSearch.run = [&](int) { return Succeeds(PER_PLACEHOLDER_SEARCH, search, environment); };
  Alternate(state, "update of examples/acme without a ticket / one search in C", update, oneSearch,
            "target at most 1.0x");
}
BENCHMARK(AnonymousUpdate)->Iterations(1)->Unit(benchmark::kMillisecond);

void NothingToDoLogon(benchmark::State& state) {
  const std::string address = TestDirectory().Address();
  const TempDir home;
  const Environment environment = FreshHome(home, 0, {{"KRB5CCNAME", "FILE:" + home.sub("no-ticket")}});
  const std::vector<std::string> arguments = {"/PATH:" + kAcme, "/DOMAIN:" + address, "/APPLY", "/REPLY"};
  std::vector<std::string> search = {
      "-x", "-LLL", "-H", "ldap://" + address, "-b", SlapdServer::kBaseDn, UserFilter()};
  for (const std::string& name : AcmeAttributes()) search.push_back(name);
  if (!Succeeds(Program(), arguments, environment)) {
    state.SkipWithError("the first run failed");
    return;
  }
  const std::vector<std::string> lines = RunProgram(Program(), arguments, environment).lines;
  if (std::find(lines.begin(), lines.end(), "Signature unchanged") == lines.end()) {
    state.SkipWithError("the second run was not one with nothing to do");
    return;
  }
  Side logon, ldapsearch;
  logon.run = [&](int) { return Succeeds(Program(), arguments, environment); };
  ldapsearch.run = [&](int) { return Succeeds(LDAPSEARCH, search, environment); };
  Alternate(state, "logon with nothing to do / ldapsearch -x", logon, ldapsearch, "target at most 1.0x");
}
BENCHMARK(NothingToDoLogon)->Iterations(1)->Unit(benchmark::kMillisecond);

// /APPLY /REPLY from a fresh data folder whose store holds `store`.
Side ApplyReplySide(const TempDir& home, const std::string& name, const std::string& store,
                    const std::string& address) {
  Side side;
  const Environment environment = {{"KRB5CCNAME", "FILE:" + home.sub("no-ticket")}};
  const auto folder = [&home, name](int round) { return home.sub(name + std::to_string(round)); };
  side.prepare = [folder, store](int round) {
    const std::filesystem::path registry = std::filesystem::path(folder(round)) / "data/pennrove/registry";
    WriteFile(registry / "HKEY_CLASSES_ROOT.reg", bench::kVersion16);
    WriteFile(registry / "HKEY_CURRENT_USER.reg", store);
  };
  side.run = [folder, environment, address](int round) {
    Environment own = environment;
    own["HOME"] = folder(round);
    own["XDG_DATA_HOME"] = folder(round) + "/data";
    return Succeeds(Program(), {"/PATH:" + kAcme, "/DOMAIN:" + address, "/APPLY", "/REPLY"}, own);
  };
  return side;
}

void ApplyReply(benchmark::State& state, int accounts) {
  const std::string address = TestDirectory().Address();
  const TempDir home;
  Alternate(state, "/APPLY /REPLY with " + std::to_string(accounts) + " accounts / with 1 account",
            ApplyReplySide(home, "many", bench::AccountsStore(accounts), address),
            ApplyReplySide(home, "one", bench::AccountsStore(1), address),
            accounts == 10000 ? "target at most 3x" : "growth linear");
}

// A copy of examples/acme whose companion folder holds `files` more files of 2 KB.
void MakeTemplate(const std::filesystem::path& folder, int files) {
  std::filesystem::create_directories(folder);
  std::filesystem::copy(kAcme, folder, std::filesystem::copy_options::recursive);
  const std::string content(2048, 'x');
  for (int i = 0; i < files; ++i)
    WriteFile(folder / "acme_files" / ("part" + std::to_string(i) + ".xml"), content);
}

void CompanionFiles(benchmark::State& state, int files) {
  const std::string address = TestDirectory().Address();
  const TempDir home;
  MakeTemplate(home.path() / "many" / "acme", files);
  MakeTemplate(home.path() / "plain" / "acme", 0);
  const Environment environment = {{"KRB5CCNAME", "FILE:" + home.sub("no-ticket")}};
  const auto side = [&](const std::string& which) {
    Side update;
    update.prepare = [&home, which](int round) {
      std::filesystem::remove_all(home.sub(which + "-run" + std::to_string(round)));
    };
    update.run = [&home, which, environment, address](int round) {
      Environment own = environment;
      own["HOME"] = home.sub(which + "-run" + std::to_string(round));
      own["XDG_DATA_HOME"] = own["HOME"] + "/data";
      return Succeeds(Program(), {"/PATH:" + home.sub(which) + "/acme", "/DOMAIN:" + address}, own);
    };
    return update;
  };
  for (auto _ : state) {
    std::vector<double> mine, theirs;
    // Fewer pairs for the larger folders: writing and removing their files takes the
    // disk far longer than the runs themselves.
    const int pairs = files >= 10000 ? 3 : files >= 1000 ? 5 : kPairs;
    try {
      for (int round = 0; round < pairs; ++round) {
        Side many = side("many"), plain = side("plain");
        mine.push_back(Timed(many.prepare, many.run, round));
        theirs.push_back(Timed(plain.prepare, plain.run, round));
        // The runs' folders go at once, so that the disk holds one run's files at a time.
        std::filesystem::remove_all(home.sub("many-run" + std::to_string(round)));
        std::filesystem::remove_all(home.sub("plain-run" + std::to_string(round)));
      }
    } catch (const std::runtime_error& failure) {
      state.SkipWithError(failure.what());
      return;
    }
    const double run = Median(mine), base = Median(theirs);
    const double perFile = (run - base) / files * 1e6;
    state.counters["run_ms"] = run * 1e3;
    state.counters["baseline_ms"] = base * 1e3;
    state.counters["us_per_file"] = perFile;
    char line[512];
    std::snprintf(
        line, sizeof line,
        "update with %d companion files: %.1f ms, without them %.1f ms: %.1f us per file (median of %d, "
        "alternating; target at most 50 us, linear)",
        files, run * 1e3, base * 1e3, perFile, pairs);
    Summary().push_back(line);
  }
}

}  // namespace

int main(int argc, char** argv) {
  for (const int accounts : {100, 1000, 10000}) {
    benchmark::RegisterBenchmark(("ApplyReply" + std::to_string(accounts)).c_str(), ApplyReply, accounts)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  for (const int files : {100, 1000, 10000}) {
    benchmark::RegisterBenchmark(("CompanionFiles" + std::to_string(files)).c_str(), CompanionFiles, files)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  for (const std::string& line : Summary()) std::printf("%s\n", line.c_str());
  benchmark::Shutdown();
  return 0;
}
