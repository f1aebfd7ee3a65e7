// FetchedEntry: one directory entry as a search gave it, with the names it asked for.
// The user's entry, a manager's and a mailbox's are all read through it, by the same
// rules, whether the run searched for them or a caller brings them from a listing of
// its own.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/ldap_client.h"

class FetchedEntry {
 public:
  // `asked`: the attribute names the search asked for; the others read as missing.
  FetchedEntry(platform::LdapEntry entry, const std::vector<std::string>& asked);

  // The entry's distinguished name as the server sent it.
  const std::string& Dn() const { return entry_.dn; }

  // The value of `attribute` as text, exactly as one search for that attribute alone
  // would give it: the distinguished name for an empty name or "dn"; the empty text
  // for a name that is not a plain attribute name or was not asked for, an attribute
  // the entry lacks, one with several values, a value that is not text or is over
  // kMaxDirectoryValueBytes.
  std::string Attribute(const std::string& attribute) const;

  // The first value of `attribute` as the server sent it (for photos); empty as above.
  std::string BinaryAttribute(const std::string& attribute) const;

  // Every text value of `attribute` no longer than kMaxDirectoryValueBytes, in the
  // server's order.
  std::vector<std::string> Values(const std::string& attribute) const;

  // The attributes asked for whose one text value is over kMaxDirectoryValueBytes.
  std::vector<std::string> OversizedAttributes() const;

 private:
  platform::LdapEntry entry_;
  std::set<std::string> asked_;  // lower-cased
};
