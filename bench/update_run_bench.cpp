// A whole update run of the sample template examples/acme against the local test
// slapd (the built program, started as a logon script would start it), next to a
// minimal C program that binds once and sends one search per placeholder occurrence
// of the same template (per_placeholder_search.c): the cheapest form of asking the
// directory once per placeholder. Both are started as processes and timed by the wall
// clock; the ratio of their medians over five repetitions in the same run is printed.
// Target: at most 1.0, that is, a whole run costs no more than the searches alone.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "directory/ldap_filter.h"
#include "platform/account.h"
#include "ratio_reporter.h"
#include "signature/line_buffer.h"
#include "signature/placeholders.h"
#include "signature/rewrite.h"
#include "support/posix/run_program_posix.h"
#include "support/slapd_server.h"
#include "support/temp_dir.h"

namespace {

const std::string kAcme = std::string(PENNROVE_SOURCE_DIR) + "/examples/acme";

void UpdateRun(benchmark::State& state) {
  const TempDir home;
  const std::string address = TestDirectory().Address();
  // No Kerberos credentials: both sides bind anonymously.
  const std::map<std::string, std::string> environment = {{"HOME", home.str()},
                                                          {"XDG_DATA_HOME", home.sub("data")},
                                                          {"KRB5CCNAME", "FILE:" + home.sub("no-ticket")}};
  for (auto _ : state) {
    const int exitCode =
        RunProgramDroppingOutput(PENNROVE_EXE, {"/PATH:" + kAcme, "/DOMAIN:" + address}, environment);
    if (exitCode != 0) state.SkipWithError("the update run failed");
  }
}
BENCHMARK(UpdateRun)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

void PerPlaceholderSearch(benchmark::State& state) {
  std::vector<std::string> arguments = {TestDirectory().Address(), SlapdServer::kBaseDn,
                                        "(sAMAccountName=" + platform::UserName() + ")"};
  LineBuffer buffer;
  for (const char* extension : signature::kSignatureExtensions) {
    for (const std::string& name : signature::PlaceholderNames(kAcme + "/acme" + extension, buffer)) {
      // %% asks for the entry's name only; a name that is no attribute name is never sent.
      if (name.empty()) arguments.push_back("1.1");
      if (IsPlainAttributeName(name)) arguments.push_back(name);
    }
  }
  state.counters["searches"] = static_cast<double>(arguments.size() - 3);
  for (auto _ : state) {
    if (RunProgramDroppingOutput(PER_PLACEHOLDER_SEARCH, arguments) != 0)
      state.SkipWithError("a search failed");
  }
}
BENCHMARK(PerPlaceholderSearch)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto& times = reporter.times();
  if (times.count("UpdateRun") && times.count("PerPlaceholderSearch") &&
      times.at("PerPlaceholderSearch").real > 0) {
    std::printf(
        "update run of examples/acme / one search per placeholder: %.3fx wall clock (target at most 1.0x)\n",
        times.at("UpdateRun").real / times.at("PerPlaceholderSearch").real);
  }
  benchmark::Shutdown();
  return 0;
}
