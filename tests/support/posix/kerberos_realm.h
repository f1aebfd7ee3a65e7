// A real Kerberos realm for the tests: MIT's KDC (krb5kdc) on 127.0.0.1 and a free
// port, with a throwaway folder holding its databases, a krb5.conf of its own and the
// keytabs. It serves two realms: kRealm, which holds the user, the directory server's
// service principals (ldap/ + the names a client may ask for on a loopback address)
// and is the default realm of its krb5.conf; and kOtherRealm, which holds the same user
// name but shares no trust with kRealm, as the realm of another organisation.
// Nothing reads the machine's own Kerberos configuration: every tool and client is
// pointed at the realm's files by KRB5_CONFIG and KRB5_KDC_PROFILE.
// One realm serves the whole test process: TestKerberosRealm() starts it on first
// use; the KDC is stopped and the folder removed when the process ends.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <string>

class KerberosRealm {
 public:
  static constexpr const char* kRealm = "PENNROVE.TEST";
  static constexpr const char* kOtherRealm = "OTHER.TEST";
  static constexpr const char* kUser = "jdoe";

  KerberosRealm();   // creates the databases, principals and keytabs, starts the KDC
  ~KerberosRealm();  // stops the KDC and removes the folder
  KerberosRealm(const KerberosRealm&) = delete;
  KerberosRealm& operator=(const KerberosRealm&) = delete;

  // The clients' krb5.conf (default_realm kRealm, no DNS look-ups, the KDC's port).
  const std::string& ConfigPath() const;
  // The keytab with the directory server's service keys, for KRB5_KTNAME.
  const std::string& ServiceKeytab() const;
  // The variables that point a Kerberos client at this realm and at nothing of the
  // machine's: KRB5_CONFIG, and a replay cache that writes nowhere.
  std::map<std::string, std::string> ClientEnvironment() const;

  // Gets kUser's initial ticket from `realm` into the credential cache `cache` (any
  // type the library knows, such as "FILE:<path>" or "DIR:<folder>"; a DIR: folder is
  // created), valid for `lifetime`. Throws std::runtime_error with kinit's output.
  void GetTicket(const std::string& cache, const std::string& realm, std::chrono::seconds lifetime) const;

  // The KDC's and the tools' log.
  std::string Log() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

KerberosRealm& TestKerberosRealm();
