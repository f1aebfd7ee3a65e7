// The POSIX directory client's bind: with a Kerberos ticket cache that cannot be used
// (here an empty file), the Kerberos bind fails and the connection falls back to an
// anonymous bind instead of failing; an unreachable server is reported in the
// library's own words.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>

#include "directory/directory.h"
#include "platform/account.h"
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

}  // namespace
