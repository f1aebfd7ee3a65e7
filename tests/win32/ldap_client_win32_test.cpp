// The Windows directory client: an unreachable server is reported in wldap32's words,
// naming the server asked.
#include <gtest/gtest.h>

#include <stdexcept>

#include "directory/directory.h"
#include "support/slapd_server.h"

namespace {

TEST(LdapClientWin32, UnreachableServerGivesTheLibrarysReason) {
  const std::string address = "127.0.0.1:" + std::to_string(UnusedLoopbackPort());
  TDirectory directory;
  try {
    directory.Open(address);
    FAIL() << "Open succeeded against " << address;
  } catch (const std::runtime_error& failure) {
    const std::string message = failure.what();
    EXPECT_NE(message.find("ldap://" + address + ": "), std::string::npos) << message;
    EXPECT_TRUE(message.ends_with(": Server Down")) << message;
  }
}

}  // namespace
