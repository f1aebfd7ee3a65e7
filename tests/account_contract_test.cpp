// The contract of who the program runs as (platform/account.h), the same for both
// builds, for the user that runs the tests. The user name, and how each source of the
// name and the domain is taken in turn, are the platform tests' (logon_domain_posix_test,
// platform_win32_test).
#include <gtest/gtest.h>

#include "platform/account.h"

namespace {

TEST(AccountContract, LogonDomainNamesADomainNotALogin) {
  const std::string domain = platform::LogonDomainName();
  EXPECT_FALSE(domain.empty()) << "a test machine always has a computer or host name";
  EXPECT_EQ(domain.find_first_of("@\\/ "), std::string::npos) << domain;
  EXPECT_EQ(platform::LogonDomainName(), domain) << "the same on every call";
}

}  // namespace
