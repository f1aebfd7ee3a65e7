// Whole logon runs of the built program (started as a logon script starts it), each
// timed next to its baseline in the same process: the two are started alternately,
// kPairs times each, so that a busy moment of the machine falls on both, in kRepeats
// repeats. Each repeat gives the ratio of the two medians, for wall-clock time and for
// the processor time of the runs (user and system, from the children's usage); a
// figure is the median of the repeats' ratios with their min-max. Targets:
//
// KerberosUpdate: an update of examples/acme with a Kerberos ticket, against the
//   directory that answers only Kerberos clients (the test realm's KDC, slapd with
//   SASL GSSAPI), next to `ldapsearch -Q -Y GSSAPI` reading the same attributes of the
//   user's entry on the same server, as an admin runs it.
// AnonymousUpdate: the same without a ticket against the anonymous directory, next to
//   per_placeholder_search -1 (one bind, one search for the same attributes).
// UpdateOverFloor: the same next to the floor of an update (floor.c of the shared
//   benchmarks: bind, one search, three small files, one flush; its syncfs and its
//   per-file flush, the better of the two): at most 1.3x.
// NothingToDoLogon: a logon with nothing new (the signature and the settings as a run
//   before left them), next to an anonymous `ldapsearch -x` of the same attributes.
// ApplyReply<n>: /APPLY /REPLY on a profile of n Outlook mail accounts (two values
//   written each) next to the same on one account: 10,000 at most 3x, growth linear.
// CompanionFiles<n>: an update whose template's companion folder holds n files next
//   to the same template without them: at most 50 µs per file, growth linear.
// NothingNewCompanionFiles: a logon with nothing new whose template's companion folder
//   holds 10,000 files next to the first deploy of it: at most 0.8x.
// MailboxCopies<n>: a rules run of examples/mailbox (a copy per mailbox, filled from
//   each mailbox's entry and its manager's) on a profile of n accounts, each a mailbox
//   of the directory, next to the same run of the same template with the mailbox's
//   values named as the user's (one signature): at most 1.5x, for 1 and 10 mailboxes.
// MailboxValues<n>: the same next to PerMailbox=yes of the template without mailbox
//   values (as many copies and the same search for the mailboxes, but no value from
//   them and no read of their managers): what filling each copy from its mailbox costs.
// NothingNewMailboxCopies<n>: MailboxCopies<n> as logons with nothing new.
//
// Each update and /APPLY run starts from an empty data folder, so that it deploys and
// writes everything afresh. PENNROVE_BENCH_PROGRAM names another build of the program
// to time in place of this one (for figures before and after a change).
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "directory/ldap_filter.h"
#include "logon_runs.h"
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
constexpr int kRepeats = 3;
using bench::AcmeAttributes;
using bench::kAcme;
using bench::Program;
using Environment = std::map<std::string, std::string>;

std::string UserFilter() { return "(sAMAccountName=" + platform::UserName() + ")"; }

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// The processor time (user and system) of this process's ended children so far.
double ChildrenSeconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

struct Cost {
  double wall = 0;  // seconds
  double cpu = 0;   // seconds of the run's processes
};

// Runs `prepare` (not timed) and then `run` (timed); what `run` cost.
Cost Timed(const std::function<void(int)>& prepare, const std::function<bool(int)>& run, int round) {
  prepare(round);
  const double cpu = ChildrenSeconds();
  const auto start = std::chrono::steady_clock::now();
  const bool ok = run(round);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!ok) throw std::runtime_error("a timed run failed");
  return {seconds, ChildrenSeconds() - cpu};
}

struct Side {
  std::function<void(int)> prepare = [](int) {};
  std::function<bool(int)> run;
};

std::vector<std::string>& Summary() {
  static std::vector<std::string> lines;
  return lines;
}

// The median of `ratios` with their min-max, as the summary writes it.
std::string Spread(std::vector<double> ratios) {
  std::sort(ratios.begin(), ratios.end());
  char text[96];
  std::snprintf(text, sizeof text, "%.3fx [%.3f-%.3f]", Median(ratios), ratios.front(), ratios.back());
  return text;
}

// The ratios of one repeat of `pairs` alternating pairs: the medians' of wall-clock and
// of processor time, and the two medians of wall-clock time (ms).
struct Repeat {
  double wall = 0, cpu = 0, runMs = 0, baseMs = 0;
};

Repeat AlternateOnce(const Side& measured, const Side& baseline, int pairs) {
  std::vector<double> mineWall, theirWall, mineCpu, theirCpu;
  for (int round = 0; round < pairs; ++round) {
    const Cost mine = Timed(measured.prepare, measured.run, round);
    const Cost theirs = Timed(baseline.prepare, baseline.run, round);
    mineWall.push_back(mine.wall);
    theirWall.push_back(theirs.wall);
    mineCpu.push_back(mine.cpu);
    theirCpu.push_back(theirs.cpu);
  }
  const double run = Median(mineWall), base = Median(theirWall);
  return {run / base, Median(mineCpu) / Median(theirCpu), run * 1e3, base * 1e3};
}

// Times `measured` and `baseline` alternately, `pairs` times each, in kRepeats repeats,
// and reports the ratios; `goal` says the target in the summary.
void Alternate(benchmark::State& state, const std::string& what, const Side& measured, const Side& baseline,
               const std::string& goal, int pairs = kPairs) {
  for (auto _ : state) {
    std::vector<double> wall, cpu, runs, bases;
    try {
      for (int repeat = 0; repeat < kRepeats; ++repeat) {
        const Repeat result = AlternateOnce(measured, baseline, pairs);
        wall.push_back(result.wall);
        cpu.push_back(result.cpu);
        runs.push_back(result.runMs);
        bases.push_back(result.baseMs);
      }
    } catch (const std::runtime_error& failure) {
      state.SkipWithError(failure.what());
      return;
    }
    state.counters["run_ms"] = Median(runs);
    state.counters["baseline_ms"] = Median(bases);
    state.counters["ratio"] = Median(wall);
    state.counters["cpu_ratio"] = Median(cpu);
    char line[512];
    std::snprintf(line, sizeof line,
                  "%s: %.1f ms / %.1f ms: wall %s, processor %s (%d repeats of %d pairs; %s)", what.c_str(),
                  Median(runs), Median(bases), Spread(wall).c_str(), Spread(cpu).c_str(), kRepeats, pairs,
                  goal.c_str());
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
            ldapsearch, "a baseline as admins run it");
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
            "a baseline of one search");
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
  Alternate(state, "logon with nothing to do / ldapsearch -x", logon, ldapsearch,
            "a baseline as admins run it");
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
        mine.push_back(Timed(many.prepare, many.run, round).wall);
        theirs.push_back(Timed(plain.prepare, plain.run, round).wall);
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

#ifdef PENNROVE_FLOOR
// The floor in both of its flushes (one syncfs, or "-f": a flush of each file and the
// folder); the better of the two is the one to meet.
void UpdateOverFloor(benchmark::State& state, const std::string& flush) {
  const std::string address = TestDirectory().Address();
  const TempDir home;
  const Environment environment = {{"KRB5CCNAME", "FILE:" + home.sub("no-ticket")}};
  Side update, floor;
  update.prepare = [&](int round) { std::filesystem::remove_all(home.sub("run" + std::to_string(round))); };
  update.run = [&](int round) {
    return Succeeds(Program(), {"/PATH:" + kAcme, "/DOMAIN:" + address}, FreshHome(home, round, environment));
  };
  floor.prepare = [&](int round) { std::filesystem::remove_all(home.sub("floor" + std::to_string(round))); };
  floor.run = [&](int round) {
    std::vector<std::string> arguments;
    if (!flush.empty()) arguments.push_back(flush);
    arguments.insert(arguments.end(), {"ldap://" + address, SlapdServer::kBaseDn, UserFilter(),
                                       home.sub("floor" + std::to_string(round))});
    for (const std::string& name : AcmeAttributes()) arguments.push_back(name);
    return Succeeds(PENNROVE_FLOOR, arguments, environment);
  };
  Alternate(state,
            "update of examples/acme / the floor" + (flush.empty() ? std::string(" (syncfs)") : " " + flush),
            update, floor, "target at most 1.3x of the better floor");
}
BENCHMARK_CAPTURE(UpdateOverFloor, syncfs, std::string())->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(UpdateOverFloor, each_file, std::string("-f"))
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
#endif

// A logon with nothing new on a template of 10,000 companion files compares them and
// copies none: next to the first deploy of the same template.
void NothingNewCompanionFiles(benchmark::State& state) {
  const std::string address = TestDirectory().Address();
  const TempDir home;
  MakeTemplate(home.path() / "many" / "acme", 10000);
  const Environment environment = {{"KRB5CCNAME", "FILE:" + home.sub("no-ticket")}};
  const std::vector<std::string> arguments = {"/PATH:" + home.sub("many") + "/acme", "/DOMAIN:" + address};
  const Environment deployed = FreshHome(home, 0, environment);
  if (!Succeeds(Program(), arguments, deployed)) {
    state.SkipWithError("the first run failed");
    return;
  }
  Side again, first;
  again.run = [&](int) { return Succeeds(Program(), arguments, deployed); };
  first.prepare = [&](int round) {
    std::filesystem::remove_all(home.sub("run" + std::to_string(round + 1)));
  };
  first.run = [&](int round) {
    return Succeeds(Program(), arguments, FreshHome(home, round + 1, environment));
  };
  Alternate(state, "logon with nothing new, 10,000 companion files / their first deploy", again, first,
            "target at most 0.8x", 5);
}
BENCHMARK(NothingNewCompanionFiles)->Iterations(1)->Unit(benchmark::kMillisecond);

// The entries of the shared mailboxes box1@corp.example ... beside the test data's
// user, all managed by Sam Boss.
std::string MailboxEntries(int mailboxes) {
  std::string ldif;
  for (int i = 1; i < mailboxes; ++i) {
    const std::string n = std::to_string(i);
    ldif += "dn: cn=Box " + n +
            ",ou=People,dc=corp,dc=example\nobjectClass: inetOrgPerson\n"
            "objectClass: extensibleObject\ncn: Box " +
            n + "\nsn: Box\ndisplayName: Team Box " + n + "\nmail: box" + n +
            "@corp.example\nproxyAddresses: SMTP:box" + n +
            "@corp.example\n"
            "department: Team " +
            n + "\ntelephoneNumber: +1 555 02" + n +
            "\n"
            "manager: cn=Sam Boss,ou=People,dc=corp,dc=example\n\n";
  }
  return ldif;
}

// The current user's store of a profile whose accounts are the user's own mailbox and
// `mailboxes` - 1 shared ones.
std::string MailboxesStore(int mailboxes) {
  std::string text = bench::kHeader +
                     "[HKEY_CURRENT_USER\\Software\\Microsoft\\Office\\16.0\\Outlook]\r\n"
                     "\"DefaultProfile\"=\"OUTLOOK\"\r\n\r\n";
  for (int i = 0; i < mailboxes; ++i) {
    char number[16];
    std::snprintf(number, sizeof number, "%08x", i + 1);
    const std::string address =
        i == 0 ? std::string("current.user@corp.example") : "box" + std::to_string(i) + "@corp.example";
    text += "[" + bench::kOfficeProfile + number + "]\r\n\"Account Name\"=\"" + address + "\"\r\n\r\n";
  }
  return text;
}

// A rules file beside a copy of examples/mailbox in `folder`. Without `values` each
// mailbox's value is named as the user's, and the mailbox's manager as the user's
// manager; `perMailbox` makes the section ask for a copy per mailbox whatever its values.
std::string MailboxRules(const std::filesystem::path& folder, bool values, bool perMailbox) {
  std::string page = ReadFile(std::string(PENNROVE_SOURCE_DIR) + "/examples/mailbox/mailbox.htm");
  for (std::size_t at; !values && (at = page.find("%mailbox.")) != std::string::npos;)
    page.replace(at, 9, "%");
  WriteFile(folder / "mailbox" / "mailbox.htm", page);
  WriteFile(folder / "rules.ini",
            std::string("[Mailbox]\nPath=mailbox\nNew=yes\n") + (perMailbox ? "PerMailbox=yes\n" : ""));
  return (folder / "rules.ini").string();
}

// What a run with a copy per mailbox is timed against.
enum class MailboxBaseline {
  OneSignature,  // the same template without mailbox values: one signature
  PlainCopies,   // the same, PerMailbox=yes: as many copies, none with a mailbox's values
};

// `fresh`: each run deploys into an empty data folder; else each is a logon with
// nothing new after a first run.
void MailboxCopies(benchmark::State& state, int mailboxes, MailboxBaseline baseline, bool fresh) {
  SlapdServer directory(SlapdServer::Access::Anyone, {MailboxEntries(mailboxes), ""});
  const std::string address = directory.Address();
  const TempDir home;
  const std::string store = MailboxesStore(mailboxes);
  const auto seed = [store](const std::string& folder) {
    std::filesystem::remove_all(folder);
    const std::filesystem::path registry = std::filesystem::path(folder) / "data/pennrove/registry";
    WriteFile(registry / "HKEY_CLASSES_ROOT.reg", bench::kVersion16);
    WriteFile(registry / "HKEY_CURRENT_USER.reg", store);
  };
  const auto side = [&](const std::string& which, bool values, bool perMailbox) {
    const std::string rules = MailboxRules(home.path() / which, values, perMailbox);
    Side update;
    const auto folder = [&home, which, fresh](int round) {
      return home.sub(which + "-run" + std::to_string(fresh ? round : 0));
    };
    if (fresh) update.prepare = [folder, seed](int round) { seed(folder(round)); };
    update.run = [folder, rules, address, &home](int round) {
      const Environment own = {{"KRB5CCNAME", "FILE:" + home.sub("no-ticket")},
                               {"HOME", folder(round)},
                               {"XDG_DATA_HOME", folder(round) + "/data"}};
      return Succeeds(Program(), {"/RULES:" + rules, "/DOMAIN:" + address}, own);
    };
    return update;
  };
  const bool plain = baseline == MailboxBaseline::PlainCopies;
  const Side copies = side("values", true, false), other = side("plain", false, plain);
  // Both runs must do what they are timed for: a page per mailbox, and one page (or as
  // many copies).
  const auto pages = [&](const Side& update, const std::string& which) {
    seed(home.sub(which + "-run0"));
    if (!update.run(0)) return -1;
    int count = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(home.sub(which + "-run0/data/microsoft/signatures")))
      count += entry.path().extension() == ".htm";
    return count;
  };
  if (pages(copies, "values") != mailboxes || pages(other, "plain") != (plain ? mailboxes : 1))
    return state.SkipWithError("a first run did not make the pages it is timed for");
  const std::string count = std::to_string(mailboxes) + (mailboxes > 1 ? " mailboxes" : " mailbox");
  Alternate(state,
            std::string(fresh ? "rules run, " : "logon with nothing new, ") + count + ", a copy each / " +
                (plain ? "as many copies without mailbox values" : "one signature without mailbox values"),
            copies, other,
            plain   ? "the cost of the values"
            : fresh ? "target at most 1.5x"
                    : "a logon's usual case");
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
  for (const int mailboxes : {1, 10}) {
    for (const auto& [name, baseline, fresh] :
         {std::tuple{"MailboxCopies", MailboxBaseline::OneSignature, true},
          std::tuple{"MailboxValues", MailboxBaseline::PlainCopies, true},
          std::tuple{"NothingNewMailboxCopies", MailboxBaseline::OneSignature, false}}) {
      benchmark::RegisterBenchmark((name + std::to_string(mailboxes)).c_str(), MailboxCopies, mailboxes,
                                   baseline, fresh)
          ->Iterations(1)
          ->Unit(benchmark::kMillisecond);
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  for (const std::string& line : Summary()) std::printf("%s\n", line.c_str());
  benchmark::Shutdown();
  return 0;
}
