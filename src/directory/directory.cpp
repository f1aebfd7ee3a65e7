// The directory lookup on the C LDAP API. The library itself (connect, bind, search)
// sits behind platform::LdapConnection; what a lookup means lives here, the same on
// every platform: which names may be asked for, how the user name enters the filter,
// where the search starts, when the directory counts as refusing, and when a value
// counts as text.
#include "directory/directory.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <set>
#include <stdexcept>
#include <vector>

#include "directory/directory_limits.h"
#include "directory/ldap_filter.h"
#include "platform/account.h"
#include "platform/ldap_client.h"
#include "text/ascii.h"
#include "text/utf8.h"

namespace {

// `failure` as the reason the directory did not answer, with why the connection is
// anonymous when it is: a server that refuses anonymous clients answers "insufficient
// access" or the like, and the cause to mend is the failed Kerberos bind behind it.
std::string DirectoryFailure(const std::string& what, const std::exception& failure,
                             const platform::LdapConnection& connection) {
  std::string reason = what + ": " + failure.what();
  if (!connection.AnonymousBindReason().empty())
    reason += "; bound anonymously: " + connection.AnonymousBindReason();
  return reason;
}

// An answer over the bound, naming what was searched for (`what`: "the user's entry
// (sAMAccountName=jo)", ...).
DirectoryAnswerTooLarge AnswerTooLarge(const std::string& what) {
  return DirectoryAnswerTooLarge("The directory's answer for " + what + " is larger than " +
                                 std::to_string(platform::kMaxLdapAnswerBytes / (1024 * 1024)) + " MB");
}

// The first value of `attribute` in `entry`; empty when it has none.
std::string FirstValue(const platform::LdapEntry& entry, const std::string& attribute) {
  for (const platform::LdapAttribute& found : entry.attributes) {
    if (text::AsciiEqualIgnoringCase(found.name, attribute) && !found.values.empty())
      return found.values.front();
  }
  return {};
}

const platform::LdapAttribute* FindAttribute(const platform::LdapEntry& entry, const std::string& attribute) {
  for (const platform::LdapAttribute& found : entry.attributes) {
    if (text::AsciiEqualIgnoringCase(found.name, attribute)) return &found;
  }
  return nullptr;
}

// The SID (binary, as the server sends SIDs) of the group whose relative id is `rid`
// (decimal text) in the domain of the SID `member`: the member's SID with its last
// part, its own relative id, replaced. Empty when either is no such value.
std::string PrimaryGroupSid(const std::string& member, const std::string& rid) {
  // Revision, the number of parts, a 6-byte authority, then the parts (4 bytes each,
  // little-endian).
  if (member.size() < 12 || member.size() != 8 + 4 * std::size_t{static_cast<unsigned char>(member[1])} ||
      rid.empty() || rid.size() > 10 ||
      !std::all_of(rid.begin(), rid.end(), [](char c) { return text::IsAsciiDigit(c); }))
    return {};
  const unsigned long long value = std::stoull(rid);
  if (value > 0xFFFFFFFFull) return {};
  std::string sid = member;
  for (std::size_t i = 0; i < 4; ++i) sid[sid.size() - 4 + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
  return sid;
}

// The relative id that ends the binary SID `sid` (its last part), as decimal text; empty
// when `sid` is no SID.
std::string RelativeId(const std::string& sid) {
  if (sid.size() < 12 || sid.size() != 8 + 4 * std::size_t{static_cast<unsigned char>(sid[1])}) return {};
  unsigned long value = 0;
  for (std::size_t i = 0; i < 4; ++i)
    value |= static_cast<unsigned long>(static_cast<unsigned char>(sid[sid.size() - 4 + i])) << (8 * i);
  return std::to_string(value);
}

// The plain attribute names among `names`, each once (names compare without regard to
// letter case), without "dn", which is no attribute: the entry's name comes with it.
std::vector<std::string> AttributesToAsk(const std::vector<std::string>& names) {
  std::vector<std::string> asked;
  std::set<std::string> seen;
  for (const std::string& name : names) {
    if (!IsPlainAttributeName(name) || IsDnAttribute(name)) continue;
    if (seen.insert(text::AsciiLowerCase(name)).second) asked.push_back(name);
  }
  return asked;
}

// Whether `label` is one label of a DNS host name: letters, digits and hyphens, at
// most 63.
bool IsHostLabel(const std::string& label) {
  return !label.empty() && label.size() <= 63 && std::all_of(label.begin(), label.end(), [](char c) {
    return text::IsAsciiLetter(c) || text::IsAsciiDigit(c) || c == '-';
  });
}

}  // namespace

std::string DomainNamingContext(const std::string& domain) {
  std::string name = domain;
  if (const std::size_t colon = name.find(':'); colon != std::string::npos) {
    const std::string port = name.substr(colon + 1);
    if (port.empty() || !std::all_of(port.begin(), port.end(), [](char c) { return text::IsAsciiDigit(c); }))
      return {};
    name.erase(colon);
  }
  if (!name.empty() && name.back() == '.') name.pop_back();  // the root of DNS
  std::vector<std::string> labels;
  for (std::size_t start = 0;;) {
    const std::size_t dot = name.find('.', start);
    labels.push_back(name.substr(start, dot - start));
    if (!IsHostLabel(labels.back())) return {};
    if (dot == std::string::npos) break;
    start = dot + 1;
  }
  // No top-level domain is all digits; such a name is an IPv4 address.
  const std::string& last = labels.back();
  if (labels.size() < 2 ||
      std::all_of(last.begin(), last.end(), [](char c) { return text::IsAsciiDigit(c); }))
    return {};
  std::string base;
  for (const std::string& label : labels) base += (base.empty() ? "DC=" : ",DC=") + label;
  return base;
}

using Clock = std::chrono::steady_clock;

struct TDirectory::Impl {
  explicit Impl(const DirectoryLimits& given) : limits(given), deadline(Clock::now() + given.total) {}

  // Runs step(limit) with the smaller of `cap` and what is left of the whole
  // conversation's limit; a step cut short by the latter fails naming it, as an
  // LdapTimeout too.
  template <typename Step>
  auto Bounded(std::chrono::milliseconds cap, Step step) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    const std::string overall = "no answer within " + platform::DurationText(limits.total) + " in all";
    if (left.count() <= 0) throw platform::LdapTimeout(overall);
    const Clock::time_point start = Clock::now();
    try {
      return step(std::min(cap, left));
    } catch (const std::exception&) {
      if (left < cap && Clock::now() - start >= left) throw platform::LdapTimeout(overall);
      throw;
    }
  }

  // Where the user's entry is looked for when the domain's name does not tell: the
  // domain's own naming context as the server announces it, defaultNamingContext, else
  // the first of namingContexts, both asked for in one read of the root entry.
  void ReadSearchBase() {
    std::vector<platform::LdapEntry> entries;
    try {
      entries = Bounded(limits.search, [&](std::chrono::milliseconds limit) {
        return connection.Search("", platform::LdapScope::Base, "(objectClass=*)",
                                 {"defaultNamingContext", "namingContexts"}, limit);
      });
    } catch (const platform::LdapAnswerTooLarge&) {
      throw AnswerTooLarge("the server's root entry");
    } catch (const std::exception& failure) {
      throw std::runtime_error(
          DirectoryFailure("reading the server's root entry failed", failure, connection));
    }
    searchBase.clear();
    if (!entries.empty()) searchBase = FirstValue(entries.front(), "defaultNamingContext");
    if (!entries.empty() && searchBase.empty()) searchBase = FirstValue(entries.front(), "namingContexts");
    if (searchBase.empty()) throw std::runtime_error("the server announces no naming context");
  }

  // One search for the user's entries below the search base. Below a base that
  // followed from the domain's name, a server that holds nothing there gives none.
  std::vector<platform::LdapEntry> EntrySearch(const std::string& filter,
                                               const std::vector<std::string>& asked) {
    try {
      return Bounded(limits.search, [&](std::chrono::milliseconds limit) {
        return connection.Search(searchBase, platform::LdapScope::Subtree, filter, asked, limit);
      });
    } catch (const platform::LdapBaseNotHeld& failure) {
      if (baseFromName) return {};
      throw std::runtime_error(DirectoryFailure("searching the user's entry failed", failure, connection));
    } catch (const platform::LdapAnswerTooLarge&) {
      throw AnswerTooLarge("the user's entry " + filter);
    } catch (const std::exception& failure) {
      throw std::runtime_error(DirectoryFailure("searching the user's entry failed", failure, connection));
    }
  }

  // One search for ReadGroups; a server that does not answer fails the run, as the
  // entry's search does (an LdapTimeout still); a refusal is thrown as it came.
  std::vector<platform::LdapEntry> GroupSearch(const std::string& base, platform::LdapScope scope,
                                               const std::string& filter,
                                               const std::vector<std::string>& attributes) {
    try {
      return Bounded(limits.search, [&](std::chrono::milliseconds limit) {
        return connection.Search(base, scope, filter, attributes, limit);
      });
    } catch (const platform::LdapTimeout& failure) {
      throw platform::LdapTimeout(
          DirectoryFailure("searching the user's groups failed", failure, connection));
    } catch (const platform::LdapAnswerTooLarge&) {
      throw AnswerTooLarge("the user's groups");
    }
  }

  // The SIDs of the groups that hold the kept entry, as the server reckons them: its
  // tokenGroups, and its primary group's SID (the domain's SID, which the entry's own
  // begins with, and the group's relative id). None from a server without them or one
  // that refuses the read.
  std::set<std::string> GroupSids() {
    std::vector<platform::LdapEntry> read;
    try {
      read = GroupSearch(entry->Dn(), platform::LdapScope::Base, "(objectClass=*)",
                         {"tokenGroups", "primaryGroupID", "objectSid"});
    } catch (const platform::LdapTimeout&) {
      throw;
    } catch (const DirectoryAnswerTooLarge&) {
      throw;
    } catch (const std::exception&) {
      return {};
    }
    std::set<std::string> sids;
    if (read.empty()) return sids;
    if (const platform::LdapAttribute* tokenGroups = FindAttribute(read.front(), "tokenGroups"))
      sids.insert(tokenGroups->values.begin(), tokenGroups->values.end());
    const std::string primary =
        PrimaryGroupSid(FirstValue(read.front(), "objectSid"), FirstValue(read.front(), "primaryGroupID"));
    if (!primary.empty()) sids.insert(primary);
    return sids;
  }

  const DirectoryLimits limits;
  const Clock::time_point deadline;  // of the whole conversation
  platform::LdapConnection connection;
  std::string searchBase;     // UTF-8
  bool baseFromName = false;  // searchBase followed from the domain's name, unconfirmed
  std::optional<FetchedEntry> entry;
  std::optional<std::vector<std::string>> namedFound;  // by the last ReadGroups
};

std::string LogonDomain() { return platform::LogonDomainName(); }

bool SearchesByPrincipalName(const std::string& searchAttribute) {
  return text::AsciiEqualIgnoringCase(searchAttribute, "userPrincipalName") ||
         text::AsciiEqualIgnoringCase(searchAttribute, "mail");
}

TDirectory::TDirectory(const DirectoryLimits& limits) : limits_(limits) {}
TDirectory::~TDirectory() = default;

void TDirectory::Open(const std::string& domain) {
  impl_.reset();
  auto impl = std::make_unique<Impl>(limits_);
  impl->Bounded(limits_.connect, [&](std::chrono::milliseconds limit) {
    impl->connection.Open(domain, limit);
    return 0;
  });
  impl->searchBase = DomainNamingContext(domain);
  impl->baseFromName = !impl->searchBase.empty();
  if (!impl->baseFromName) impl->ReadSearchBase();
  impl_ = std::move(impl);
}

bool TDirectory::ReadEntry(const std::string& searchAttribute, const std::string& userName,
                           const std::vector<std::string>& attributes) {
  if (!impl_) throw std::runtime_error("the directory is not open");
  impl_->entry.reset();
  if (!IsPlainAttributeName(searchAttribute)) return false;
  const std::vector<std::string> asked = AttributesToAsk(attributes);
  const std::string filter = EqualityFilter(searchAttribute, userName);
  std::vector<platform::LdapEntry> entries = impl_->EntrySearch(filter, asked);
  // A base guessed from the domain's name holds good once it has given an entry; where
  // it gives none, the server's root entry says where to look.
  if (impl_->baseFromName) {
    const std::string named = impl_->searchBase;
    impl_->baseFromName = false;
    if (entries.empty()) {
      impl_->ReadSearchBase();
      if (!text::AsciiEqualIgnoringCase(impl_->searchBase, named))
        entries = impl_->EntrySearch(filter, asked);
    }
  }
  if (entries.empty()) return false;
  impl_->entry.emplace(std::move(entries.front()), asked);
  return true;
}

std::string TDirectory::ReadAttribute(const std::string& attribute) const {
  return impl_ && impl_->entry ? impl_->entry->Attribute(attribute) : std::string();
}

std::string TDirectory::ReadBinaryAttribute(const std::string& attribute) const {
  return impl_ && impl_->entry ? impl_->entry->BinaryAttribute(attribute) : std::string();
}

const FetchedEntry* TDirectory::Entry() const { return impl_ && impl_->entry ? &*impl_->entry : nullptr; }

void TDirectory::Close() {
  if (impl_) impl_->connection.Close();
}

std::string TDirectory::SearchBase() const { return impl_ ? impl_->searchBase : std::string(); }

std::vector<std::string> TDirectory::OversizedAttributes() const {
  return impl_ && impl_->entry ? impl_->entry->OversizedAttributes() : std::vector<std::string>();
}

std::vector<std::string> TDirectory::ReadValues(const std::string& attribute) const {
  return impl_ && impl_->entry ? impl_->entry->Values(attribute) : std::vector<std::string>();
}

// Active Directory answers which groups hold the entry, nested and primary ones
// included, from "tokenGroups", which it reckons on a base-scope read of the one entry;
// the groups of the rules file are then one indexed search by name. Neither costs the
// server more as the domain holds more groups, as one search over every group by the
// in-chain rule does. The entry's DN and the names are outside input to the filters and
// are escaped as any value.
std::vector<std::string> TDirectory::ReadGroups(const GroupNames& named) {
  std::vector<std::string> groups;
  if (!impl_) return groups;
  impl_->namedFound.reset();
  if (!impl_->entry) return groups;
  std::set<std::string> seen;
  const auto add = [&](const std::string& dn) {
    if (text::DecodeUtf8(dn) && seen.insert(text::AsciiLowerCase(dn)).second) groups.push_back(dn);
  };
  for (const std::string& dn : ReadValues("memberOf")) add(dn);
  const std::set<std::string> sids = impl_->GroupSids();
  std::vector<std::pair<std::string, std::string>> terms;
  for (const std::string& name : named.commonNames) terms.emplace_back("cn", name);
  for (const std::string& dn : named.dns) terms.emplace_back("distinguishedName", dn);
  if (terms.empty()) return groups;
  std::vector<platform::LdapEntry> found;
  try {
    found = impl_->GroupSearch(impl_->searchBase, platform::LdapScope::Subtree, AnyEqualFilter(terms),
                               {"objectSid"});
  } catch (const platform::LdapTimeout&) {
    throw;
  } catch (const DirectoryAnswerTooLarge&) {
    throw;
  } catch (const std::exception&) {
    return groups;  // refused: the direct groups stand, and the names' groups are not known
  }
  impl_->namedFound.emplace();
  for (const platform::LdapEntry& group : found) {
    if (!text::DecodeUtf8(group.dn)) continue;
    impl_->namedFound->push_back(group.dn);
    const platform::LdapAttribute* sid = FindAttribute(group, "objectSid");
    if (sid && !sid->values.empty() && sids.count(sid->values.front())) add(group.dn);
  }
  return groups;
}

// A manager is read by the DN the entry names, one base-scope read each: the DN is
// outside input, but as a search base it names one entry and cannot widen the search.
// A DN that names no entry (a manager who left), or that the server refuses to read,
// gives none; a server that does not answer fails the run.
std::vector<FetchedEntry> TDirectory::ReadEntries(const std::vector<std::string>& dns,
                                                  const std::vector<std::string>& attributes) {
  if (!impl_) throw std::runtime_error("the directory is not open");
  const std::vector<std::string> asked = AttributesToAsk(attributes);
  std::vector<FetchedEntry> read;
  std::set<std::string> seen;
  for (const std::string& dn : dns) {
    if (dn.empty() || !text::DecodeUtf8(dn) || !seen.insert(text::AsciiLowerCase(dn)).second) continue;
    std::vector<platform::LdapEntry> entries;
    try {
      entries = impl_->Bounded(impl_->limits.search, [&](std::chrono::milliseconds limit) {
        return impl_->connection.Search(dn, platform::LdapScope::Base, "(objectClass=*)", asked, limit);
      });
    } catch (const platform::LdapTimeout& failure) {
      throw platform::LdapTimeout(DirectoryFailure("reading " + dn + " failed", failure, impl_->connection));
    } catch (const platform::LdapAnswerTooLarge&) {
      throw AnswerTooLarge("the entry " + dn);
    } catch (const std::exception&) {
      continue;
    }
    if (!entries.empty()) read.emplace_back(std::move(entries.front()), asked);
  }
  return read;
}

// Exchange keeps every address of a mailbox in proxyAddresses, "SMTP:" before the
// primary one and "smtp:" before the others, and compares them without regard to case,
// as the directory's matching rule for the attribute does.
std::vector<FetchedEntry> TDirectory::FindMailboxes(const std::vector<std::string>& addresses,
                                                    const std::vector<std::string>& dns,
                                                    const std::vector<std::string>& attributes) {
  if (!impl_) throw std::runtime_error("the directory is not open");
  std::vector<std::pair<std::string, std::string>> terms;
  for (const std::string& address : addresses) {
    if (address.empty()) continue;
    terms.emplace_back("mail", address);
    terms.emplace_back("proxyAddresses", "smtp:" + address);
  }
  for (const std::string& dn : dns) {
    if (!dn.empty()) terms.emplace_back("distinguishedName", dn);
  }
  if (terms.empty()) return {};
  std::vector<std::string> names = attributes;
  names.insert(names.end(), {"mail", "proxyAddresses"});
  const std::vector<std::string> asked = AttributesToAsk(names);
  std::vector<platform::LdapEntry> entries;
  try {
    entries = impl_->Bounded(impl_->limits.search, [&](std::chrono::milliseconds limit) {
      return impl_->connection.Search(impl_->searchBase, platform::LdapScope::Subtree, AnyEqualFilter(terms),
                                      asked, limit);
    });
  } catch (const platform::LdapAnswerTooLarge&) {
    throw AnswerTooLarge("the mailboxes");
  } catch (const std::exception& failure) {
    throw std::runtime_error(DirectoryFailure("searching the mailboxes failed", failure, impl_->connection));
  }
  std::vector<FetchedEntry> found;
  for (platform::LdapEntry& entry : entries) found.emplace_back(std::move(entry), asked);
  return found;
}

void TDirectory::ListEntries(const std::string& filter, const std::vector<std::string>& attributes,
                             const std::function<void(std::vector<platform::LdapEntry>&&)>& page) {
  if (!impl_) throw std::runtime_error("the directory is not open");
  const std::vector<std::string> asked = AttributesToAsk(attributes);
  std::exception_ptr pageFailure;  // what the caller's handling of a page threw, passed on as it is
  try {
    impl_->Bounded(impl_->limits.search, [&](std::chrono::milliseconds limit) {
      impl_->connection.SearchPaged(impl_->searchBase, filter, asked, kListingPageSize, limit,
                                    [&](std::vector<platform::LdapEntry>&& entries) {
                                      if (Clock::now() > impl_->deadline)
                                        throw platform::LdapTimeout("no answer within " +
                                                                    platform::DurationText(limits_.total) +
                                                                    " in all");
                                      try {
                                        page(std::move(entries));
                                      } catch (...) {
                                        pageFailure = std::current_exception();
                                        throw;
                                      }
                                    });
      return 0;
    });
  } catch (const std::exception& failure) {
    if (pageFailure) std::rethrow_exception(pageFailure);
    throw std::runtime_error(DirectoryFailure("listing the entries failed", failure, impl_->connection));
  }
}

// The members come from the in-chain rule where the server keeps it, one paged search
// per group that asks for no attribute. A logon learns the same from the entry's
// tokenGroups, which holds the entry's primary group too ("Domain Users"), a membership
// no memberOf or member value shows: the same search takes the entries whose
// primaryGroupID is the group's relative id. The direct groups both take from the
// entry's own memberOf.
std::vector<TDirectory::GroupMembers> TDirectory::ListGroupMembers(const GroupNames& named) {
  if (!impl_) throw std::runtime_error("the directory is not open");
  std::vector<std::pair<std::string, std::string>> terms;
  for (const std::string& name : named.commonNames) terms.emplace_back("cn", name);
  for (const std::string& dn : named.dns) terms.emplace_back("distinguishedName", dn);
  std::vector<GroupMembers> groups;
  if (terms.empty()) return groups;
  try {
    for (platform::LdapEntry& group : impl_->GroupSearch(impl_->searchBase, platform::LdapScope::Subtree,
                                                         AnyEqualFilter(terms), {"objectSid"})) {
      if (!text::DecodeUtf8(group.dn)) continue;
      GroupMembers& found = groups.emplace_back();
      found.dn = group.dn;
      const std::string rid = RelativeId(FirstValue(group, "objectSid"));
      const std::string filter = rid.empty()
                                     ? InChainMemberFilter(group.dn)
                                     : "(|" + InChainMemberFilter(group.dn) + "(primaryGroupID=" + rid + "))";
      impl_->Bounded(impl_->limits.search, [&](std::chrono::milliseconds limit) {
        impl_->connection.SearchPaged(impl_->searchBase, filter, {}, kListingPageSize, limit,
                                      [&](std::vector<platform::LdapEntry>&& members) {
                                        for (platform::LdapEntry& member : members)
                                          found.members.push_back(std::move(member.dn));
                                      });
        return 0;
      });
    }
  } catch (const std::exception& failure) {
    throw std::runtime_error(
        DirectoryFailure("searching the rules' groups failed", failure, impl_->connection));
  }
  return groups;
}

bool TDirectory::ServesActiveDirectory() {
  if (!impl_) return false;
  // LDAP_CAP_ACTIVE_DIRECTORY_OID
  constexpr const char* kActiveDirectory = "1.2.840.113556.1.4.800";
  try {
    const std::vector<platform::LdapEntry> root = impl_->Bounded(impl_->limits.search, [&](auto limit) {
      return impl_->connection.Search("", platform::LdapScope::Base, "(objectClass=*)",
                                      {"supportedCapabilities"}, limit);
    });
    if (root.empty()) return false;
    const platform::LdapAttribute* capabilities = FindAttribute(root.front(), "supportedCapabilities");
    return capabilities && std::find(capabilities->values.begin(), capabilities->values.end(),
                                     kActiveDirectory) != capabilities->values.end();
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<std::vector<std::string>> TDirectory::NamedGroupsFound() const {
  if (!impl_) return std::nullopt;
  return impl_->namedFound;
}
