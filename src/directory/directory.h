// The directory connection: who the user is in the organisation's directory, and one
// attribute of the user's entry at a time.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "directory/directory_limits.h"
#include "directory/fetched_entry.h"
#include "platform/ldap_client.h"

// A directory value longer than this (in UTF-8 bytes) counts as empty: a signature
// holds names and numbers, and a run must not write megabytes into every file.
inline constexpr std::size_t kMaxDirectoryValueBytes = 64 * 1024;

// A directory whose answer to one of the run's searches is over the bound of what is
// read from it (platform::kMaxLdapAnswerBytes); the message names what was searched
// for, as the line that ends the run says it.
class DirectoryAnswerTooLarge : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whether the user is looked for by the "user@realm" form of the name rather than the
// logon name alone: for the search attributes that hold that form, userPrincipalName
// and mail (letter case ignored).
bool SearchesByPrincipalName(const std::string& searchAttribute);

// The domain that holds the running user's account; empty when it cannot be told.
std::string LogonDomain();

// The search base that follows from `domain` (as Open takes it, "name[:port]") on
// Active Directory, whose domain naming context is made of the labels of the domain's
// DNS name: "DC=corp,DC=example" for corp.example. Empty where none follows: a name of
// one label (such as a NetBIOS domain name), an IP address, a name that is no DNS host
// name.
std::string DomainNamingContext(const std::string& domain);

// Groups as a rules run asks the directory for them: each by its common name ("cn"),
// or by its whole distinguished name.
struct GroupNames {
  std::vector<std::string> commonNames;
  std::vector<std::string> dns;
};

// The entries a listing asks for in one page (Active Directory answers at most 1,000).
inline constexpr int kListingPageSize = 1000;

// The connection to the directory, opened once per update run. The user's entry is
// fetched once, with every attribute the run's placeholders name, and every lookup of
// the run answers from it: a run sends one search for the entry, however many placeholders its signature
// holds. A server that refuses that search, or does not answer it in time, fails the run before anything is
// touched. Where the domain's DNS name gives the search base, the server's root entry is
// read only when the server holds nothing there.
class TDirectory {
 public:
  explicit TDirectory(const DirectoryLimits& limits = kDirectoryLimits);
  ~TDirectory();
  TDirectory(const TDirectory&) = delete;
  TDirectory& operator=(const TDirectory&) = delete;

  // Connects to the directory server of `domain`, bound as the logged-on user, and
  // finds where the domain's entries start: DomainNamingContext(domain), else (and
  // later, when ReadEntry finds nothing there) the server's root entry. Forgets any
  // entry read before. Starts the clock of the limits: the connect and bind end within
  // limits.connect, each search within limits.search, and all of them from here on
  // within limits.total. Throws std::runtime_error carrying the reason when that
  // fails, DirectoryAnswerTooLarge for a root entry over the bound.
  void Open(const std::string& domain);

  // Searches once for the entry whose `searchAttribute` equals `userName`, asking for
  // every plain attribute name among `attributes` (others are never sent), and keeps
  // it for ReadAttribute. Below a base that followed from the domain's name, a search
  // that finds nothing, or that the server answers with no such object or a referral,
  // is followed by the reading of the root entry and, where that announces another
  // base, the same search there. Returns whether there is such an entry; a `searchAttribute`
  // that is not a plain attribute name finds none, without a search. Throws
  // std::runtime_error carrying the reason when the server refuses the search (any
  // result other than success), does not answer within the limits, or the directory is
  // not open; the reason says why the connection is anonymous when it is.
  // DirectoryAnswerTooLarge when the answer is over the bound.
  bool ReadEntry(const std::string& searchAttribute, const std::string& userName,
                 const std::vector<std::string>& attributes);

  // The value of `attribute` in the entry ReadEntry kept, as text, exactly as one
  // search for that attribute alone would give it: the entry's distinguished name for
  // an empty name or "dn"; the empty text for no entry, a name that is not a plain
  // attribute name or was not among those ReadEntry asked for, an attribute the entry
  // lacks, and one with several values, a value that is not text or a value over
  // kMaxDirectoryValueBytes.
  std::string ReadAttribute(const std::string& attribute) const;

  // The entry ReadEntry kept; null when it found none.
  const FetchedEntry* Entry() const;

  // The entries of `dns` (each once, letter case aside), one base-scope read each,
  // with the plain attribute names among `attributes`: a DN that names no entry, or
  // that the server refuses to read, gives none. Throws std::runtime_error when the
  // directory is not open, platform::LdapTimeout when the server does not answer
  // within the limits, and DirectoryAnswerTooLarge when an answer is over the bound.
  std::vector<FetchedEntry> ReadEntries(const std::vector<std::string>& dns,
                                        const std::vector<std::string>& attributes);

  // The entries of the mailboxes of `addresses` and `dns`, found by one search below
  // the search base: each entry whose mail is one of the addresses or whose
  // proxyAddresses holds "smtp:" and one of them (letter case aside, as the server's
  // matching rules compare), or whose distinguishedName is one of `dns`; every value is
  // escaped. Asks for the plain names among `attributes` and for mail and
  // proxyAddresses. None, without a search, when both lists are empty. Throws
  // std::runtime_error carrying the reason when the server refuses the search or does
  // not answer within the limits, or the directory is not open, and
  // DirectoryAnswerTooLarge when the answer is over the bound.
  std::vector<FetchedEntry> FindMailboxes(const std::vector<std::string>& addresses,
                                          const std::vector<std::string>& dns,
                                          const std::vector<std::string>& attributes);

  // The bytes of `attribute` in the entry ReadEntry kept, as the server sent them, for
  // binary values such as the user's photo: its first value (a photo attribute may hold
  // several pictures); the empty text for no entry, a name that is not a plain attribute
  // name or was not among those ReadEntry asked for, and an attribute the entry lacks.
  std::string ReadBinaryAttribute(const std::string& attribute) const;

  // Every text value of `attribute` in the kept entry, in the server's order: none for
  // no entry, a name that is not a plain attribute name or was not among those
  // ReadEntry asked for, and values that are not text or are over
  // kMaxDirectoryValueBytes.
  std::vector<std::string> ReadValues(const std::string& attribute) const;

  // The distinguished names of the groups the kept entry belongs to, as far as they
  // are told: the entry's own "memberOf" (its direct groups, which ReadEntry must have
  // asked for), joined with those of the groups `named` names that hold the entry
  // through any chain of groups or as its primary group. One base-scope read of the
  // entry asks for its "tokenGroups" (Active Directory: the SIDs of all of its
  // security groups, nested and primary ones included) and its "primaryGroupID" and
  // "objectSid"; when `named` names any group, one search asks for those groups'
  // "objectSid", and each whose SID is among the entry's counts. A server without
  // these (or that refuses them) leaves the direct groups. Each group once, letter case
  // aside. Empty, without a search, without an entry. Throws std::runtime_error
  // carrying the reason when the server does not answer within the limits, and
  // DirectoryAnswerTooLarge when an answer is over the bound.
  std::vector<std::string> ReadGroups(const GroupNames& named = {});

  // The distinguished names of the groups the last ReadGroups found by the names it was
  // given: every group of the directory that they name, whether the entry is in it or
  // not. None when that search was not made or was refused.
  std::optional<std::vector<std::string>> NamedGroupsFound() const;

  // The attributes of the kept entry, as the server names them, that ReadAttribute
  // gives as empty only because their one text value is over kMaxDirectoryValueBytes:
  // for the warning that names them. Empty without an entry.
  std::vector<std::string> OversizedAttributes() const;

  // Every entry below the search base that `filter` selects (the caller's filter,
  // sent as given), with the plain attribute names among `attributes`, asked for in
  // paged searches of kListingPageSize entries; each page goes to `page` as it
  // arrives. Each page is bounded by limits.search and the whole by limits.total.
  // Throws std::runtime_error carrying the reason, as ReadEntry does.
  void ListEntries(const std::string& filter, const std::vector<std::string>& attributes,
                   const std::function<void(std::vector<platform::LdapEntry>&&)>& page);

  // The distinguished names of the groups that `named` names (one search, as
  // ReadGroups makes it), each with the entries that are its members through any chain
  // of groups where the server keeps the in-chain rule (Active Directory; one paged
  // search per group; a server without the rule finds none by it). Throws
  // std::runtime_error carrying the reason when a search is refused or not answered.
  struct GroupMembers {
    std::string dn;
    std::vector<std::string> members;  // their DNs
  };
  std::vector<GroupMembers> ListGroupMembers(const GroupNames& named);

  // Whether the server announces itself as Active Directory (its root entry's
  // supportedCapabilities). One read of the root entry; false when it is refused.
  bool ServesActiveDirectory();

  // Closes the connection once the run has asked everything (the server then holds it
  // no longer while the run writes files); what was read stays for the lookups above.
  void Close();

  // Where the domain's entries start (the search base) as far as it is known: after
  // ReadEntry, where the entry was looked for last; empty before Open.
  std::string SearchBase() const;

 private:
  struct Impl;
  DirectoryLimits limits_;
  std::unique_ptr<Impl> impl_;
};
