// The POSIX registry store under a run's registry work.
//
// ApplyReply<n>: a whole update run of examples/acme with /APPLY /REPLY (the built
// program against the local test slapd) whose default Outlook 16 profile holds n mail
// accounts, n = 1, 100, 1,000, 10,000: two values written per account. The ratio of
// each to the one-account run, medians over the repetitions of the same run, is
// printed. Target: 10,000 accounts at most 3x the one-account run, and growth linear
// in between (the store is read once and saved once per run, whatever the number of
// values).
//
// RegistryWorkOfOneRun: the registry work of one update run alone, through the
// program's own calls, on stores of 1,000 and 40,000 keys of other programs. Target:
// the "per_key" time should not rise from 1,000 to 40,000 keys beyond noise.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <map>
#include <string>

#include "mailclient/mail_settings.h"
#include "platform/registry.h"
#include "ratio_reporter.h"
#include "registry_stores.h"
#include "support/posix/run_program_posix.h"
#include "support/slapd_server.h"
#include "support/temp_dir.h"

namespace {

const std::string kAcme = std::string(PENNROVE_SOURCE_DIR) + "/examples/acme";
const std::string kMessagingProfile =
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging "
    "Subsystem\\Profiles\\OUTLOOK\\9375CFF0413111d3B88A00104B2A6676\\";
void ApplyReply(benchmark::State& state, int accounts) {
  const TempDir home;
  const std::string address = TestDirectory().Address();
  WriteFile(home.path() / "data" / "pennrove" / "registry" / "HKEY_CLASSES_ROOT.reg", bench::kVersion16);
  WriteFile(home.path() / "data" / "pennrove" / "registry" / "HKEY_CURRENT_USER.reg",
            bench::AccountsStore(accounts));
  const std::map<std::string, std::string> environment = {{"HOME", home.str()},
                                                          {"XDG_DATA_HOME", home.sub("data")},
                                                          {"KRB5CCNAME", "FILE:" + home.sub("no-ticket")}};
  for (auto _ : state) {
    const int exitCode = RunProgramDroppingOutput(
        PENNROVE_EXE, {"/PATH:" + kAcme, "/DOMAIN:" + address, "/APPLY", "/REPLY"}, environment);
    if (exitCode != 0) state.SkipWithError("the update run failed");
  }
  state.counters["accounts"] = accounts;
}

constexpr int kAccountCounts[] = {1, 100, 1000, 10000};

std::string ApplyReplyName(int accounts) { return "ApplyReply" + std::to_string(accounts); }

// A store of `keys` keys: the profile's two accounts and the mail settings, and many
// other programs' keys with a few values each, in the order an export lists them.
std::string UserStore(int keys) {
  std::string text = bench::kHeader;
  for (int i = 0; i < keys - 3; ++i) {
    text += "[HKEY_CURRENT_USER\\Software\\Vendor" + std::to_string(i % 97) + "\\Product" +
            std::to_string(i) +
            "\\Settings]\r\n\"Path\"=\"C:\\\\Program Files\\\\Product\"\r\n\"Count\"=dword:0000002a\r\n"
            "\"Blob\"=hex:61,00,63,00,6d,00,65,00,00,00\r\n\r\n";
  }
  text += "[" + kMessagingProfile + "00000001]\r\n\"MAPI Provider\"=dword:00000005\r\n\r\n";
  text += "[" + kMessagingProfile + "00000002]\r\n\"Email\"=\"jdoe@corp.example\"\r\n\r\n";
  text +=
      "[HKEY_CURRENT_USER\\Software\\Microsoft\\Office\\16.0\\Common\\MailSettings]\r\n"
      "\"NewSignature\"=\"acme\"\r\n\r\n";
  return text;
}

void RegistryWorkOfOneRun(benchmark::State& state) {
  const int keys = static_cast<int>(state.range(0));
  TempDir dir;
  setenv("XDG_DATA_HOME", dir.str().c_str(), 1);
  WriteFile(dir.path() / "pennrove" / "registry" / "HKEY_CLASSES_ROOT.reg", bench::kVersion16);
  const std::string store = UserStore(keys);
  for (auto _ : state) {
    // Each run finds the store as the first update does, with values to change.
    state.PauseTiming();
    WriteFile(dir.path() / "pennrove" / "registry" / "HKEY_CURRENT_USER.reg", store);
    state.ResumeTiming();
    const auto registry = platform::OpenUserRegistry();
    const std::string version = mailclient::ReadVersion(*registry);
    mailclient::WritePlannedValues(
        *registry, mailclient::PlanUpdate(*registry, version, "OUTLOOK", "acme", true, true, true));
    registry->Save();
  }
  state.counters["per_key"] = benchmark::Counter(
      static_cast<double>(keys), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  unsetenv("XDG_DATA_HOME");
}
BENCHMARK(RegistryWorkOfOneRun)->Arg(1000)->Arg(40000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  for (const int accounts : kAccountCounts) {
    benchmark::RegisterBenchmark(ApplyReplyName(accounts).c_str(), ApplyReply, accounts)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Repetitions(5);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto& times = reporter.times();
  const std::string one = ApplyReplyName(1);
  if (times.count(one) && times.at(one).real > 0) {
    for (const int accounts : kAccountCounts) {
      if (accounts == 1 || !times.count(ApplyReplyName(accounts))) continue;
      std::printf("/APPLY /REPLY with %d accounts / with 1 account: %.2fx wall clock%s\n", accounts,
                  times.at(ApplyReplyName(accounts)).real / times.at(one).real,
                  accounts == 10000 ? " (target at most 3x)" : "");
    }
  }
  benchmark::Shutdown();
  return 0;
}
