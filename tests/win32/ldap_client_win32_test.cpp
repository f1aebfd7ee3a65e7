// The Windows directory client: an unreachable server is reported in wldap32's words,
// naming the server asked.
#include <gtest/gtest.h>

#include "support/slapd_server.h"

namespace {

TEST(LdapClientWin32, UnreachableServerGivesTheLibrarysReason) {
  std::string address;
  const std::string message = UnreachableOpenReason(address);
  EXPECT_NE(message.find("ldap://" + address + ": "), std::string::npos) << message;
  EXPECT_TRUE(message.ends_with(": Server Down")) << message;
}

}  // namespace
