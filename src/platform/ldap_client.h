// The directory client library (OpenLDAP's libldap on POSIX, wldap32 on Windows)
// behind one small interface: connect and bind as the logged-on user, and run one
// bounded search. What a lookup means is decided by the caller; this layer only speaks
// the protocol.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace platform {

// One entry of a search result. Values are the bytes the server sent (UTF-8 text, or
// binary data for attributes such as photos); `dn` is the entry's distinguished name
// in UTF-8.
struct LdapEntry {
  std::string dn;
  std::vector<std::string> values;
};

enum class LdapScope { Base, Subtree };

class LdapConnection {
 public:
  LdapConnection();
  ~LdapConnection();
  LdapConnection(const LdapConnection&) = delete;
  LdapConnection& operator=(const LdapConnection&) = delete;

  // Connects to "ldap://" + hostAndPort with protocol version 3 and no referral
  // chasing, waiting at most `connectTimeout` for the server, and binds as the
  // logged-on user: POSIX, SASL GSSAPI when a Kerberos ticket cache exists, else (or
  // when that bind fails) anonymously; Windows, Negotiate (anonymously under Wine).
  // No name or password is ever supplied. Throws std::runtime_error whose message is
  // the library's reason alone (e.g. "Can't contact LDAP server"), without the address,
  // when the connection or the bind fails: the caller names the server.
  void Open(const std::string& hostAndPort, std::chrono::seconds connectTimeout);

  // Runs one synchronous search below `base` (UTF-8) with `filter` (UTF-8, already
  // escaped), asking for the attributes named (none: no attribute values, only the
  // entries' names), bounded by `timeout`. Fills `entries` with every entry found, the
  // values of the first attribute asked for in each. Returns false on any failure,
  // including a connection that is not open.
  bool Search(const std::string& base, LdapScope scope, const std::string& filter,
              const std::vector<std::string>& attributes, std::chrono::seconds timeout,
              std::vector<LdapEntry>& entries);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
