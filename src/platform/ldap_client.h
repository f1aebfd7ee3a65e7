// The directory client library (OpenLDAP's libldap on POSIX, wldap32 on Windows)
// behind one small interface: connect and bind as the logged-on user, and run one
// bounded search. What a lookup means is decided by the caller; this layer only speaks
// the protocol.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

// One attribute of an entry as the server returned it: its name as the server spells
// it, and its values, the bytes the server sent (UTF-8 text, or binary data for
// attributes such as photos).
struct LdapAttribute {
  std::string name;
  std::vector<std::string> values;
};

// One entry of a search result; `dn` is the entry's distinguished name in UTF-8.
struct LdapEntry {
  std::string dn;
  std::vector<LdapAttribute> attributes;
};

enum class LdapScope { Base, Subtree };

// A limit as the messages of the directory name it: "10 seconds", "1 second", or
// "250 ms" for a limit that is no whole number of seconds.
inline std::string DurationText(std::chrono::milliseconds duration) {
  if (duration == std::chrono::seconds(1)) return "1 second";
  if (duration.count() % 1000 == 0) return std::to_string(duration.count() / 1000) + " seconds";
  return std::to_string(duration.count()) + " ms";
}

// A search the server did not answer within its limit. Callers that treat a refusal
// and a silence differently catch this type.
class LdapTimeout : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The most a search's answer may take: each message the server sends (an entry with
// all of its values), and all the entries of one search together. A directory entry
// holds names, numbers and a photo; an answer beyond this is a fault or an attack,
// and reading it whole would take the memory of several copies of it.
inline constexpr std::size_t kMaxLdapAnswerBytes = 16 * 1024 * 1024;

// A search whose answer is over kMaxLdapAnswerBytes; the caller names what was
// searched for.
class LdapAnswerTooLarge : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A search the server refused because it holds nothing at the base asked for: no such
// object, or a referral to another server (which is never chased). Callers that guessed
// the base catch this type and ask the server where its entries are.
class LdapBaseNotHeld : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class LdapConnection {
 public:
  LdapConnection();
  ~LdapConnection();
  LdapConnection(const LdapConnection&) = delete;
  LdapConnection& operator=(const LdapConnection&) = delete;

  // Connects to "ldap://" + hostAndPort with protocol version 3 and no referral
  // chasing, waiting at most `connectTimeout` for the server in all (the resolution of
  // its name on POSIX, the connection and every bind tried; a Negotiate bind on
  // Windows, which is made only synchronously, waits that long, in whole seconds, for
  // each answer of its exchange), and binds as the logged-on user: POSIX, SASL GSSAPI
  // whenever the Kerberos library finds credentials (whatever kind of cache holds
  // them), else, or when that bind fails, anonymously; Windows, Negotiate (anonymously
  // under Wine). No name or password is ever supplied. Throws std::runtime_error whose
  // message is the library's reason alone (e.g. "Can't contact LDAP server"; the
  // Kerberos bind's reason too when it was tried), without the address, when the
  // connection or the bind fails: the caller names the server. A server that does not
  // answer the bind in time fails it as an LdapTimeout, with the library's reason all
  // the same; a name that the resolver has not resolved in time, as an LdapTimeout
  // "name resolution of <host> did not finish in time".
  void Open(const std::string& hostAndPort, std::chrono::milliseconds connectTimeout);

  // Why the open connection is bound anonymously rather than as the user, in the
  // library's words ("no Kerberos credentials", the failed Kerberos bind's reason,
  // ...); empty when it is bound as the user.
  const std::string& AnonymousBindReason() const;

  // Runs one synchronous search below `base` (UTF-8) with `filter` (UTF-8, already
  // escaped), asking for exactly the attributes named (none: no attribute values, only
  // the entries' names), bounded by `timeout`, and returns every entry found with every
  // attribute the server sent. Throws std::runtime_error carrying the reason when the
  // server refuses the search (any result other than success; LdapBaseNotHeld for no
  // such object and a referral) or the connection is not open, LdapTimeout ("no answer
  // within " + DurationText(timeout)) when the server does not answer within
  // `timeout`, and LdapAnswerTooLarge when the answer is over kMaxLdapAnswerBytes
  // (POSIX: found before it is read; Windows: the library reads each entry whole, and
  // the bound holds for what is copied from it).
  std::vector<LdapEntry> Search(const std::string& base, LdapScope scope, const std::string& filter,
                                const std::vector<std::string>& attributes,
                                std::chrono::milliseconds timeout);

  // Runs a subtree search below `base` as Search does, in pages of at most `pageSize`
  // entries (the simple paged results control of RFC 2696, marked critical, so that a
  // server without it refuses rather than answering part), handing each page's entries
  // to `page` as it arrives; each page is bounded by `timeout`. Throws as Search does,
  // with the bound of kMaxLdapAnswerBytes held by each entry; a throw from `page` ends
  // the search. POSIX asks for the next page before handing this one to `page`, so that
  // the server makes it meanwhile (the ask is abandoned when `page` throws); Windows
  // asks after.
  void SearchPaged(const std::string& base, const std::string& filter,
                   const std::vector<std::string>& attributes, int pageSize,
                   std::chrono::milliseconds timeout,
                   const std::function<void(std::vector<LdapEntry>&&)>& page);

  // Unbinds and closes the connection, if open; Search then throws as for a connection
  // never opened.
  void Close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
