// The cost of fetching the user's entry and reading one attribute from it against the
// local test slapd (the one search an update run sends), next to the bare library
// search it wraps (same server, same filter, same attribute, one value read), and the
// ratio of their medians over five repetitions in the same run (interleave the
// repetitions with --benchmark_enable_random_interleaving=true on a busy machine).
// Target: a fetch costs at most 1.2 bare searches. The wall-clock ratio is the
// target; the ratio of this process's CPU time shows the wrapper's own cost.
#include <benchmark/benchmark.h>
#include <ldap.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "directory/directory.h"
#include "platform/account.h"
#include "ratio_reporter.h"
#include "support/slapd_server.h"

namespace {

constexpr const char* kAttribute = "telephoneNumber";

void LookupAttribute(benchmark::State& state) {
  TDirectory directory;
  directory.Open(TestDirectory().Address());
  const std::string user = platform::UserName();
  for (auto _ : state) {
    if (!directory.ReadEntry("sAMAccountName", user, {kAttribute})) state.SkipWithError("no entry found");
    std::string value = directory.ReadAttribute(kAttribute);
    if (value.empty()) state.SkipWithError("the lookup found nothing");
    benchmark::DoNotOptimize(value);
  }
}
BENCHMARK(LookupAttribute)->Unit(benchmark::kMicrosecond)->Repetitions(5);

struct Unbind {
  void operator()(LDAP* ld) const { ldap_unbind_ext_s(ld, nullptr, nullptr); }
};

std::unique_ptr<LDAP, Unbind> BareConnection() {
  LDAP* raw = nullptr;
  if (ldap_initialize(&raw, ("ldap://" + TestDirectory().Address()).c_str()) != LDAP_SUCCESS) {
    throw std::runtime_error("ldap_initialize failed");
  }
  std::unique_ptr<LDAP, Unbind> ld(raw);
  const int version = LDAP_VERSION3;
  ldap_set_option(raw, LDAP_OPT_PROTOCOL_VERSION, &version);
  ldap_set_option(raw, LDAP_OPT_REFERRALS, LDAP_OPT_OFF);
  berval none{0, const_cast<char*>("")};
  if (ldap_sasl_bind_s(raw, "", LDAP_SASL_SIMPLE, &none, nullptr, nullptr, nullptr) != LDAP_SUCCESS) {
    throw std::runtime_error("anonymous bind failed");
  }
  return ld;
}

void BareSearch(benchmark::State& state) {
  const auto ld = BareConnection();
  const std::string filter = "(sAMAccountName=" + platform::UserName() + ")";
  char* attributes[] = {const_cast<char*>(kAttribute), nullptr};
  for (auto _ : state) {
    timeval limit{10, 0};
    LDAPMessage* result = nullptr;
    const int code = ldap_search_ext_s(ld.get(), SlapdServer::kBaseDn, LDAP_SCOPE_SUBTREE, filter.c_str(),
                                       attributes, 0, nullptr, nullptr, &limit, LDAP_NO_LIMIT, &result);
    LDAPMessage* entry = code == LDAP_SUCCESS ? ldap_first_entry(ld.get(), result) : nullptr;
    berval** values = entry ? ldap_get_values_len(ld.get(), entry, kAttribute) : nullptr;
    if (!values) state.SkipWithError("the search found nothing");
    benchmark::DoNotOptimize(values);
    ldap_value_free_len(values);
    ldap_msgfree(result);
  }
}
BENCHMARK(BareSearch)->Unit(benchmark::kMicrosecond)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto& times = reporter.times();
  if (times.count("LookupAttribute") && times.count("BareSearch") && times.at("BareSearch").real > 0) {
    const auto& lookup = times.at("LookupAttribute");
    const auto& bare = times.at("BareSearch");
    std::printf(
        "LookupAttribute / bare ldap_search_ext_s: %.3fx wall clock (target at most 1.2x), %.3fx CPU\n",
        lookup.real / bare.real, lookup.cpu / bare.cpu);
  }
  benchmark::Shutdown();
  return 0;
}
