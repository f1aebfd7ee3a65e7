// Who the program runs as.
#pragma once

#include <string>

namespace platform {

// The logon name of the user the program runs as, at most 127 characters; empty
// when the platform call fails. Windows: GetUserNameW. POSIX: the name of
// the effective user; an "user@realm" or "REALM\user" name gives its account part.
std::string UserName();

// The running user's name in the "user@realm" form of the directory's
// userPrincipalName (and of most mail addresses); empty when it cannot be told.
// Windows: GetUserNameExW(NameUserPrincipal), else UserName() + "@" +
// LogonDomainName(). POSIX: the principal of the default Kerberos credentials when
// there are any, else an "user@realm" login as it is, else UserName() + "@" +
// LogonDomainName(). Throws as LogonDomainName does.
std::string UserPrincipalName();

// The name of the domain that holds the running user's account; empty when it cannot
// be told. Windows: the process token's user, looked up with LookupAccountSidW (the
// computer's own name for a local account). POSIX: a DNS name to reach the domain's
// directory on, lower-cased: the realm of the default Kerberos principal when the
// Kerberos library finds credentials, else krb5.conf's default_realm, else the realm
// of an "user@realm" login (a "DOMAIN\user" login gives none), else the host's DNS
// domain, else the host name. Throws std::runtime_error when the token opens but
// cannot be read.
std::string LogonDomainName();

// Whether the security identifier `sid` (in its text form, "S-1-5-18") is one of the
// service accounts Windows runs services and tasks as: LocalSystem (S-1-5-18),
// LocalService (S-1-5-19) or NetworkService (S-1-5-20). None has a user of its own to
// make a signature for.
bool IsServiceAccountSid(const std::string& sid);

// Whether the program runs as such a service account. Windows: the process token's
// user (false when the token cannot be read). POSIX: never (root is a user like any
// other there).
bool RunsAsServiceAccount();

}  // namespace platform
