// The reading of the user's tokenGroups (Active Directory's) and the search for the
// named groups at a server that refuses them with an error, as a server without them
// may (slapd itself takes both and finds no SIDs): the relay in front of the test
// server answers those searches itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "directory/directory.h"
#include "platform/account.h"
#include "support/posix/refusing_relay.h"
#include "support/slapd_server.h"

namespace {

struct RefusalCase {
  const char* name;
  int resultCode;
};

// The direct groups, as memberOf names them, stand; the entry read before stays; a
// refused search for the named groups tells no groups found (rather than none there).
TEST(DirectoryLookup, AServerThatRefusesTheGroupsSearchesLeavesTheDirectGroups) {
  const RefusalCase cases[] = {{"inappropriateMatching", 18}, {"unwillingToPerform", 53}};
  for (const RefusalCase& c : cases) {
    for (const char* refused : {"tokenGroups", "Interns"}) {  // the read of the entry; the names
      SCOPED_TRACE(std::string(c.name) + " " + refused);
      RefusingRelay server(TestDirectory().Address(), refused, c.resultCode);
      TDirectory directory;
      directory.Open(server.Address());
      ASSERT_TRUE(directory.ReadEntry("sAMAccountName", platform::UserName(), {"memberOf", "title"}));
      std::vector<std::string> groups;
      EXPECT_NO_THROW(groups = directory.ReadGroups({{"Interns"}, {}}));
      EXPECT_EQ(groups, (std::vector<std::string>{"cn=Europe Sales,ou=Groups,dc=corp,dc=example",
                                                  "cn=Sales\\, Outer,ou=Groups,dc=corp,dc=example"}));
      EXPECT_EQ(server.Refusals(), 1) << "the search was asked and refused";
      EXPECT_EQ(directory.NamedGroupsFound().has_value(), std::string(refused) == "tokenGroups");
      EXPECT_EQ(directory.ReadAttribute("title"), "Signature Tester");
    }
  }
}

}  // namespace
