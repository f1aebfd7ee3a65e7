// The groups' search by Active Directory's in-chain rule at a server that refuses the
// filter with an error, as a server without the rule may (slapd itself takes it and
// finds nothing): the relay in front of the test server answers that search itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "directory/directory.h"
#include "platform/account.h"
#include "support/posix/refusing_relay.h"
#include "support/slapd_server.h"

namespace {

constexpr const char* kInChainRule = "1.2.840.113556.1.4.1941";

struct RefusalCase {
  const char* name;
  int resultCode;
};

// The direct groups, as memberOf names them, stand; the entry read before stays.
TEST(DirectoryLookup, AServerThatRefusesTheInChainRuleLeavesTheDirectGroups) {
  const RefusalCase cases[] = {{"inappropriateMatching", 18}, {"unwillingToPerform", 53}};
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    RefusingRelay server(TestDirectory().Address(), kInChainRule, c.resultCode);
    TDirectory directory;
    directory.Open(server.Address());
    ASSERT_TRUE(directory.ReadEntry("sAMAccountName", platform::UserName(), {"memberOf", "title"}));
    std::vector<std::string> groups;
    EXPECT_NO_THROW(groups = directory.ReadGroups());
    EXPECT_EQ(groups, (std::vector<std::string>{"cn=Europe Sales,ou=Groups,dc=corp,dc=example",
                                                "cn=Sales\\, Outer,ou=Groups,dc=corp,dc=example"}));
    EXPECT_EQ(server.Refusals(), 1) << "the groups' search was asked and refused";
    EXPECT_EQ(directory.ReadAttribute("title"), "Signature Tester");
  }
}

}  // namespace
