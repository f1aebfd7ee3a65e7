// The directory lookup on the C LDAP API. The library itself (connect, bind, search)
// sits behind platform::LdapConnection; what a lookup means lives here, the same on
// every platform: which names may be asked for, how the user name enters the filter,
// where the search starts and when a value counts as text.
#include "directory/directory.h"

#include <optional>
#include <stdexcept>
#include <vector>

#include "directory/directory_limits.h"
#include "directory/ldap_filter.h"
#include "platform/account.h"
#include "platform/ldap_client.h"
#include "platform/utf8.h"

namespace {

// The name a lookup asks for to get the entry's distinguished name.
constexpr char kDnAttribute[] = "dn";

bool IsDnAttribute(const std::string& name) {
  return name.size() == 2 && (name[0] | 0x20) == 'd' && (name[1] | 0x20) == 'n';
}

// A directory value (UTF-8 bytes, the program's own text) when it is text; the empty
// text for binary values such as photos.
std::string TextValue(const std::string& bytes) { return platform::DecodeUtf8(bytes) ? bytes : std::string(); }

// The one value of `attribute` in the server's root entry; empty when it has none.
std::string ReadRootAttribute(platform::LdapConnection& connection, const std::string& attribute) {
  std::vector<platform::LdapEntry> entries;
  if (!connection.Search("", platform::LdapScope::Base, "(objectClass=*)", {attribute},
                         kDirectorySearchTimeout, entries)) {
    throw std::runtime_error("the server's root entry could not be read");
  }
  if (entries.empty() || entries.front().values.empty()) return {};
  return entries.front().values.front();
}

// Where every lookup starts: the domain's own naming context as the server announces it.
std::string ReadSearchBase(platform::LdapConnection& connection) {
  std::string base = ReadRootAttribute(connection, "defaultNamingContext");
  if (base.empty()) base = ReadRootAttribute(connection, "namingContexts");
  if (base.empty()) throw std::runtime_error("the server announces no naming context");
  return base;
}

}  // namespace

struct TDirectory::Impl {
  platform::LdapConnection connection;
  std::string searchBase;  // UTF-8
};

std::string LogonDomain() { return platform::LogonDomainName(); }

TDirectory::TDirectory() = default;
TDirectory::~TDirectory() = default;

void TDirectory::Open(const std::string& domain) {
  impl_.reset();
  auto impl = std::make_unique<Impl>();
  impl->connection.Open(domain, kDirectoryConnectTimeout);
  impl->searchBase = ReadSearchBase(impl->connection);
  impl_ = std::move(impl);
}

std::string TDirectory::ReadAttribute(const std::string& attribute, const std::string& searchAttribute,
                                      const std::string& userName) {
  const std::string name = attribute.empty() ? kDnAttribute : attribute;
  if (!impl_ || !IsPlainAttributeName(name) || !IsPlainAttributeName(searchAttribute)) return {};
  try {
    const bool wantDn = IsDnAttribute(name);
    std::vector<platform::LdapEntry> entries;
    if (!impl_->connection.Search(impl_->searchBase, platform::LdapScope::Subtree,
                                  EqualityFilter(searchAttribute, userName),
                                  wantDn ? std::vector<std::string>{} : std::vector<std::string>{name},
                                  kDirectorySearchTimeout, entries) ||
        entries.empty()) {
      return {};
    }
    const platform::LdapEntry& entry = entries.front();
    if (wantDn) return TextValue(entry.dn);
    if (entry.values.size() != 1) return {};
    return TextValue(entry.values.front());
  } catch (const std::exception&) {
    return {};
  }
}
