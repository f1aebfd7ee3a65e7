// The POSIX directory client's bind: with a Kerberos ticket cache that cannot be used
// (here an empty file), the Kerberos bind fails and the connection falls back to an
// anonymous bind instead of failing; an unreachable server is reported in the
// library's own words; a server is reached by its IPv6 address in each written form.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>

#include "directory/directory.h"
#include "platform/account.h"
#include "platform/ldap_client.h"
#include "support/slapd_server.h"
#include "support/temp_dir.h"

namespace {

// Sets an environment variable for one test and restores it afterwards.
class ScopedEnvironment {
 public:
  ScopedEnvironment(const char* name, const std::string& value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnvironment() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }
  ScopedEnvironment(const ScopedEnvironment&) = delete;
  ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(LdapClientPosix, UnusableTicketCacheFallsBackToAnonymousBind) {
  TempDir folder;
  WriteFile(folder.path() / "krb5cc", "");
  ScopedEnvironment cache("KRB5CCNAME", "FILE:" + folder.sub("krb5cc"));
  TDirectory directory;
  directory.Open(TestDirectory().Address());
  ASSERT_TRUE(directory.ReadEntry("sAMAccountName", platform::UserName(), {"company"}));
  EXPECT_EQ(directory.ReadAttribute("company"), "Corp Example Ltd");
}

TEST(LdapClientPosix, UnreachableServerGivesLibldapsReason) {
  std::string address;
  EXPECT_EQ(UnreachableOpenReason(address), "Can't contact LDAP server") << address;
}

// An IPv6 server address works bracketed, with or without a port, and bare: "::1"
// (port 389, where nothing listens) fails as an unreachable server does, not as an
// address the client cannot read.
TEST(LdapClientPosix, ReachesServersByTheirIpv6Addresses) {
  const std::string ipv4 = TestDirectory().Address();
  const std::string port = ipv4.substr(ipv4.rfind(':') + 1);
  for (const std::string& address : {"[::1]:" + port, "[0:0:0:0:0:0:0:1]:" + port}) {
    platform::LdapConnection connection;
    connection.Open(address, std::chrono::seconds(5));
    const auto root = connection.Search("", platform::LdapScope::Base, "(objectClass=*)", {"namingContexts"},
                                        std::chrono::seconds(5));
    EXPECT_EQ(root.size(), 1u) << address;
  }
  std::string unreachable;
  const std::string reason = UnreachableOpenReason(unreachable);
  for (const char* address : {"::1", "[::1]"}) {
    platform::LdapConnection connection;
    try {
      connection.Open(address, std::chrono::seconds(5));
      ADD_FAILURE() << "opened " << address;
    } catch (const std::runtime_error& failure) {
      EXPECT_TRUE(std::string(failure.what()).starts_with(reason)) << address << ": " << failure.what();
    }
  }
}

}  // namespace
