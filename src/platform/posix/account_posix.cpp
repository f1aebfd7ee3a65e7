// Who the program runs as on POSIX: the effective user's name from the password
// database. Accounts that come from a directory (sssd, winbind) are often named
// "user@realm" or "REALM\user"; the account part is the user name and the realm is
// the domain. A plain local account belongs to this computer, named by its host name.
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/account.h"

namespace platform {
namespace {

constexpr std::size_t kMaxUserName = 127;

struct QualifiedName {
  std::string account;
  std::string realm;  // empty for a plain name
};

QualifiedName SplitQualifiedName(const std::string& name) {
  if (const auto at = name.rfind('@'); at != std::string::npos) return {name.substr(0, at), name.substr(at + 1)};
  if (const auto slash = name.find('\\'); slash != std::string::npos) {
    return {name.substr(slash + 1), name.substr(0, slash)};
  }
  return {name, {}};
}

// The effective user's name as the password database holds it; empty when unknown.
std::string EffectiveUserName() {
  long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 4096);
  passwd entry{};
  passwd* found = nullptr;
  for (;;) {
    const int error = getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found);
    if (error != ERANGE) break;
    buffer.resize(buffer.size() * 2);
  }
  return found && found->pw_name ? std::string(found->pw_name) : std::string();
}

std::string HostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

}  // namespace

std::string UserName() {
  std::string account = SplitQualifiedName(EffectiveUserName()).account;
  return account.size() <= kMaxUserName ? account : std::string();
}

std::string LogonDomainName() {
  const std::string realm = SplitQualifiedName(EffectiveUserName()).realm;
  return realm.empty() ? HostName() : realm;
}

}  // namespace platform
