// Who the program runs as on POSIX: the effective user's name from the password
// database. Accounts that come from a directory (sssd, winbind) are often named
// "user@realm" or "REALM\user"; the account part is the user name.
//
// The logon domain is the name of a directory to ask, so it must be a DNS name that
// the domain's controllers answer on, as an Active Directory domain's DNS name does.
// It is taken from where a domain member keeps it: the realm of the user's Kerberos
// credentials, the default realm of krb5.conf, the realm of an "user@realm" login, the
// host's DNS domain; and last the host name. A "REALM\user" login names a NetBIOS
// domain, which is no DNS name, so it gives none.
#include <netinet/in.h>
#include <pwd.h>
#include <resolv.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/account.h"
#include "platform/posix/kerberos_posix.h"
#include "text/ascii.h"

namespace platform {
namespace {

constexpr std::size_t kMaxUserName = 127;

struct QualifiedName {
  std::string account;
  std::string realm;  // empty for a plain name
};

QualifiedName SplitQualifiedName(const std::string& name) {
  if (const auto at = name.rfind('@'); at != std::string::npos)
    return {name.substr(0, at), name.substr(at + 1)};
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

// The host's DNS domain as the resolver takes it: LOCALDOMAIN, else the "domain" or
// first "search" entry of resolv.conf, else the host name's part after its first dot.
std::string DnsDomain() {
  struct __res_state state;
  std::memset(&state, 0, sizeof state);
  if (res_ninit(&state) != 0) return {};
  std::string domain = state.defdname;
  res_nclose(&state);
  return domain;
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

std::string UserPrincipalName() {
  if (std::optional<std::string> principal = kerberos::CredentialsPrincipal()) return *principal;
  const std::string login = EffectiveUserName();
  if (login.find('@') != std::string::npos && login.find('\\') == std::string::npos) return login;
  const std::string user = UserName();
  const std::string domain = LogonDomainName();
  return user.empty() || domain.empty() ? std::string() : user + "@" + domain;
}

std::string LogonDomainName() {
  std::string domain = kerberos::CredentialsRealm().value_or("");
  if (domain.empty()) domain = kerberos::ConfiguredDefaultRealm();
  if (const std::string login = EffectiveUserName();
      domain.empty() && login.find('\\') == std::string::npos) {
    domain = SplitQualifiedName(login).realm;
  }
  if (domain.empty()) domain = DnsDomain();
  if (domain.empty()) domain = HostName();
  return text::AsciiLowerCase(domain);
}

bool RunsAsServiceAccount() { return false; }

}  // namespace platform
