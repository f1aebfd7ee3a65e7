// The directory connection: who the user is in the organisation's directory, and one
// attribute of the user's entry at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "directory/directory_limits.h"

// A directory value longer than this (in UTF-8 bytes) counts as empty: a signature
// holds names and numbers, and a run must not write megabytes into every file.
inline constexpr std::size_t kMaxDirectoryValueBytes = 64 * 1024;

// Whether the user is looked for by the "user@realm" form of the name rather than the
// logon name alone: for the search attributes that hold that form, userPrincipalName
// and mail (letter case ignored).
bool SearchesByPrincipalName(const std::string& searchAttribute);

// The domain that holds the running user's account; empty when it cannot be told.
std::string LogonDomain();

// The connection to the directory, opened once per update run. The user's entry is
// fetched once, with every attribute the run's placeholders name, and every lookup of
// the run answers from it: a run sends one search for the entry (and the reading of the
// server's root entry), however many placeholders its signature holds. A server that
// refuses that search, or does not answer it in time, fails the run before anything is
// touched.
class TDirectory {
 public:
  explicit TDirectory(const DirectoryLimits& limits = kDirectoryLimits);
  ~TDirectory();
  TDirectory(const TDirectory&) = delete;
  TDirectory& operator=(const TDirectory&) = delete;

  // Connects to the directory server of `domain`, bound as the logged-on user, and
  // reads where the domain's entries start. Forgets any entry read before. Starts the
  // clock of the limits: the connect and bind end within limits.connect, each search
  // within limits.search, and all of them from here on within limits.total. Throws
  // std::runtime_error carrying the reason when that fails.
  void Open(const std::string& domain);

  // Searches once for the entry whose `searchAttribute` equals `userName`, asking for
  // every plain attribute name among `attributes` (others are never sent), and keeps
  // it for ReadAttribute. Returns whether there is such an entry; a `searchAttribute`
  // that is not a plain attribute name finds none, without a search. Throws
  // std::runtime_error carrying the reason when the server refuses the search (any
  // result other than success), does not answer within the limits, or the directory is
  // not open; the reason says why the connection is anonymous when it is.
  bool ReadEntry(const std::string& searchAttribute, const std::string& userName,
                 const std::vector<std::string>& attributes);

  // The value of `attribute` in the entry ReadEntry kept, as text, exactly as one
  // search for that attribute alone would give it: the entry's distinguished name for
  // an empty name or "dn"; the empty text for no entry, a name that is not a plain
  // attribute name or was not among those ReadEntry asked for, an attribute the entry
  // lacks, and one with several values, a value that is not text or a value over
  // kMaxDirectoryValueBytes.
  std::string ReadAttribute(const std::string& attribute) const;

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

  // The distinguished names of the groups the kept entry belongs to, nested ones
  // included where the server can tell: one more search, for the groups whose
  // "member" holds the entry through any chain of groups (Active Directory's in-chain
  // matching rule, 1.2.840.113556.1.4.1941), joined with the entry's own "memberOf"
  // (which ReadEntry must have asked for). A server that lacks the rule finds nothing
  // by it, or refuses the search: then "memberOf", the direct groups, is all there is.
  // Each group once, letter case aside. Empty without an entry. Throws
  // std::runtime_error carrying the reason when the server does not answer within the
  // limits.
  std::vector<std::string> ReadGroups();

  // The attributes of the kept entry, as the server names them, that ReadAttribute
  // gives as empty only because their one text value is over kMaxDirectoryValueBytes:
  // for the warning that names them. Empty without an entry.
  std::vector<std::string> OversizedAttributes() const;

  // Where Open found the domain's entries to start (the search base); empty before.
  std::string SearchBase() const;

 private:
  struct Impl;
  DirectoryLimits limits_;
  std::unique_ptr<Impl> impl_;
};
