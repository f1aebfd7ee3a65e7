// Which sections of a large rules file apply to a user in many groups: n sections, each
// naming one group (by cn, every fourth by DN, half of them groups the user is in, and
// a NotGroup every third), tested against a user in n groups, the groups' set built as
// a run builds it once. Target: 1,000 sections x 1,000 groups at most 50 ms, growth
// linear in sections plus groups.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "main/rules_file.h"

namespace {

std::string GroupDn(int i) { return "CN=Łódź Group " + std::to_string(i) + ",OU=Groups,DC=corp,DC=example"; }

void MatchSections(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<RulesSection> sections(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    RulesSection& section = sections[static_cast<std::size_t>(i)];
    section.name = "S" + std::to_string(i);
    section.path = "s";
    // Odd numbers name groups the user is not in.
    const int group = i % 2 ? n + i : i;
    section.groups.push_back(i % 4 == 0
                                 ? "cn=łódź group " + std::to_string(group) + ", ou=groups,dc=CORP,dc=example"
                                 : "ŁÓDŹ GROUP " + std::to_string(group));
    if (i % 3 == 0) section.notGroups.push_back("Interns " + std::to_string(i));
  }
  std::vector<std::string> dns;
  for (int i = 0; i < n; ++i) dns.push_back(GroupDn(i));
  std::size_t applying = 0;
  for (auto _ : state) {
    UserFacts user;
    user.entryFound = true;
    user.dn = "CN=User,OU=People,DC=corp,DC=example";
    user.groups = GroupSet(dns);
    applying = 0;
    for (const RulesSection& section : sections) applying += SectionApplies(section, user);
    benchmark::DoNotOptimize(applying);
  }
  if (applying != static_cast<std::size_t>((n + 1) / 2)) state.SkipWithError("wrong sections apply");
  state.counters["sections_applying"] = static_cast<double>(applying);
}
BENCHMARK(MatchSections)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
