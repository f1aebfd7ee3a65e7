// The Windows directory client: an unreachable server is reported in wldap32's words.
#include <gtest/gtest.h>

#include "support/slapd_server.h"

namespace {

TEST(LdapClientWin32, UnreachableServerGivesTheLibrarysReason) {
  std::string address;
  EXPECT_EQ(UnreachableOpenReason(address), "Server Down") << address;
}

}  // namespace
