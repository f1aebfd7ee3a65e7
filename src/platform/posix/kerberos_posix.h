// What the Kerberos library (MIT krb5) knows about the user, read the way the system's
// own Kerberos clients read it: the default credential cache, whatever its type
// (FILE:, DIR:, KEYRING:, KCM:, or the default of krb5.conf), and krb5.conf itself,
// both as KRB5CCNAME and KRB5_CONFIG direct. Each call reads them afresh.
#pragma once

#include <optional>
#include <string>

namespace platform::kerberos {

// The realm of the default credential cache's principal when the library finds
// credentials there (expired ones included: whether they still serve is for the
// server to say); nothing when there is no cache or it holds no principal.
std::optional<std::string> CredentialsRealm();

// The default credential cache's principal in its "user@REALM" form, when the library
// finds credentials there, as for CredentialsRealm; nothing otherwise.
std::optional<std::string> CredentialsPrincipal();

// The default_realm of krb5.conf; empty when it names none.
std::string ConfiguredDefaultRealm();

}  // namespace platform::kerberos
