// The contract of who the program runs as (platform/account.h), the same for both
// builds, for the user that runs the tests. How each source of the name and the domain
// is taken in turn is the platform tests' (logon_domain_posix_test, platform_win32_test).
#include <gtest/gtest.h>

#include "platform/account.h"
#include "support/system_user.h"

namespace {

TEST(AccountContract, UserNameIsTheAccountPartOfTheSystemsName) {
  const std::string system = SystemUserName();
  ASSERT_FALSE(system.empty());
  // A directory account's "user@realm" or "REALM\user" gives its account part.
  const std::size_t at = system.rfind('@');
  const std::size_t slash = system.find('\\');
  const std::string account = at != std::string::npos      ? system.substr(0, at)
                              : slash != std::string::npos ? system.substr(slash + 1)
                                                           : system;
  const std::string name = platform::UserName();
  EXPECT_EQ(name, account.size() <= 127 ? account : "");
  EXPECT_EQ(platform::UserName(), name) << "the same on every call";
}

TEST(AccountContract, LogonDomainNamesADomainNotALogin) {
  const std::string domain = platform::LogonDomainName();
  EXPECT_FALSE(domain.empty()) << "a test machine always has a computer or host name";
  EXPECT_EQ(domain.find_first_of("@\\/ "), std::string::npos) << domain;
  EXPECT_EQ(platform::LogonDomainName(), domain) << "the same on every call";
}

}  // namespace
