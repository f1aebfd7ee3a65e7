// The POSIX logon domain and "user@realm" name, taken from each of their sources in
// turn: a child program (pennrove_logon_domain) reports them as its environment makes
// them. The Kerberos library
// is pointed at the test realm's or the test's own krb5.conf and credential cache, the
// resolver's domain is set by LOCALDOMAIN, and the login name by nss_wrapper, so
// nothing of the machine's own Kerberos, DNS or accounts counts.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <map>

#include "support/posix/kerberos_realm.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "text/ascii.h"

namespace {

constexpr const char* kNssWrapper = "/usr/lib/x86_64-linux-gnu/libnss_wrapper.so";

// ASAN_OPTIONS for the child: nss_wrapper is preloaded before the sanitizer's runtime
// in the sanitizer build, which the runtime accepts only when told not to check.
std::string SanitizerOptions() {
  const char* given = std::getenv("ASAN_OPTIONS");
  return (given && *given ? std::string(given) + ":" : std::string()) + "verify_asan_link_order=0";
}

std::string HostName() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

struct Case {
  const char* what;
  bool credentials;         // a ticket of the other realm in the cache
  bool defaultRealm;        // krb5.conf names a default realm (the test realm's)
  std::string login;        // the login name as the password database gives it
  std::string localDomain;  // LOCALDOMAIN
  std::string domain;       // the logon domain expected
  std::string user;         // the user name expected
  std::string principal;    // the "user@realm" name expected
};

TEST(LogonDomainPosix, TakenFromEachSourceInTurn) {
  const KerberosRealm& realm = TestKerberosRealm();
  const TempDir folder;
  const std::string ticket = "FILE:" + folder.sub("ticket");
  realm.GetTicket(ticket, KerberosRealm::kOtherRealm, std::chrono::hours(1));
  // The same realms and KDC, but no default realm.
  WriteFile(folder.sub("no-default.conf"),
            "[libdefaults]\n    dns_lookup_kdc = false\n    dns_lookup_realm = false\n    rdns = false\n");

  const std::string host = text::AsciiLowerCase(HostName());
  const Case cases[] = {
      {"credentials win", true, true, "jdoe@Login.Example", "Dns.Example", "other.test", "jdoe",
       "jdoe@OTHER.TEST"},
      {"then the default realm", false, true, "jdoe@Login.Example", "Dns.Example", "pennrove.test", "jdoe",
       "jdoe@Login.Example"},
      {"then the login's realm", false, false, "jdoe@Login.Example", "Dns.Example", "login.example", "jdoe",
       "jdoe@Login.Example"},
      {"a DOMAIN\\user login names no domain", false, false, "CORP\\jdoe", "Dns.Example", "dns.example",
       "jdoe", "jdoe@dns.example"},
      {"then the DNS domain", false, false, "jdoe", "Dns.Example", "dns.example", "jdoe", "jdoe@dns.example"},
      {"default realm and a plain login", false, true, "jdoe", "Dns.Example", "pennrove.test", "jdoe",
       "jdoe@pennrove.test"},
      {"last the host name", false, false, "jdoe", "", host, "jdoe", "jdoe@" + host},
      {"DOMAIN\\user and no DNS domain", false, false, "CORP\\jdoe", "", host, "jdoe", "jdoe@" + host},
      // The user name is at most 127 characters, counted in its account part.
      {"a user name of 127 characters", false, false, std::string(127, 'u') + "@Login.Example", "",
       "login.example", std::string(127, 'u'), std::string(127, 'u') + "@Login.Example"},
      {"a longer one is none", false, false, std::string(128, 'u'), "Dns.Example", "dns.example", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(folder.sub("passwd"), c.login + ":x:" + std::to_string(geteuid()) + ":" +
                                        std::to_string(getegid()) + ":Test User:" + folder.str() +
                                        ":/bin/sh\n");
    WriteFile(folder.sub("group"), "users:x:" + std::to_string(getegid()) + ":\n");
    const std::map<std::string, std::string> environment = {
        {"KRB5_CONFIG", c.defaultRealm ? realm.ConfigPath() : folder.sub("no-default.conf")},
        {"KRB5CCNAME", c.credentials ? ticket : "FILE:" + folder.sub("no-ticket")},
        {"LOCALDOMAIN", c.localDomain},
        {"LD_PRELOAD", kNssWrapper},
        {"NSS_WRAPPER_PASSWD", folder.sub("passwd")},
        {"NSS_WRAPPER_GROUP", folder.sub("group")},
        {"ASAN_OPTIONS", SanitizerOptions()},
        {"NSS_WRAPPER_DISABLE_DEEPBIND", "1"},  // the sanitizer runtime refuses RTLD_DEEPBIND
    };
    const ProgramResult result = RunProgram(PENNROVE_LOGON_DOMAIN, {}, environment);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.lines, (std::vector<std::string>{c.user, c.domain, c.principal}));
  }
}

}  // namespace
