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

// The service accounts a task or script without a user principal runs as, and no
// other: a run as one of them is refused, a run as a user is not.
TEST(AccountContract, ServiceAccountsAreToldBySid) {
  for (const char* sid : {"S-1-5-18", "S-1-5-19", "S-1-5-20", "s-1-5-18"})
    EXPECT_TRUE(platform::IsServiceAccountSid(sid)) << sid;
  for (const char* sid : {"S-1-5-21-1004336348-1177238915-682003330-1001", "S-1-5-32-544", "S-1-5-180",
                          "S-1-5-1", "", "S-1-5-18-1"})
    EXPECT_FALSE(platform::IsServiceAccountSid(sid)) << sid;
  EXPECT_FALSE(platform::RunsAsServiceAccount()) << "the tests run as a user";
}

}  // namespace
