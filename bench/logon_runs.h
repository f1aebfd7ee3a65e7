// What the benchmarks of whole logon runs share: the program they time and the sample
// template's attributes, which their baselines ask the directory for.
#pragma once

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "directory/ldap_filter.h"
#include "signature/line_buffer.h"
#include "signature/placeholders.h"
#include "signature/rewrite.h"

namespace bench {

inline const std::string kAcme = std::string(PENNROVE_SOURCE_DIR) + "/examples/acme";

// The program to time: this build's, or PENNROVE_BENCH_PROGRAM's (for figures before
// and after a change).
inline std::string Program() {
  const char* other = std::getenv("PENNROVE_BENCH_PROGRAM");
  return other && *other ? other : PENNROVE_EXE;
}

// The attribute names examples/acme asks the directory for, each once.
inline std::vector<std::string> AcmeAttributes() {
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

}  // namespace bench
