// The directory lookup when the server goes away or hangs after the connection is
// made: these tests stop and freeze the shared slapd, which only the POSIX test run
// owns (the Windows run borrows a server started outside it).
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include "directory/directory.h"
#include "platform/account.h"
#include "platform/ldap_client.h"
#include "support/slapd_server.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Slack for process scheduling on top of a limit the code promises to keep; far below
// the shipped limits, so a limit that is not applied shows.
constexpr auto kSlack = 3s;

// Stops or freezes the shared server for one test and always brings it back.
class ServerOutage {
 public:
  explicit ServerOutage(bool hang) : server_(TestDirectory()) { hang ? server_.Pause() : server_.Stop(); }
  ~ServerOutage() {
    try {
      server_.Resume();
      server_.Start();
    } catch (const std::exception& failure) {  // the test fails; the run goes on
      ADD_FAILURE() << "the test directory server did not come back: " << failure.what();
    }
  }
  ServerOutage(const ServerOutage&) = delete;
  ServerOutage& operator=(const ServerOutage&) = delete;

 private:
  SlapdServer& server_;
};

// The reason ReadEntry fails with, or "" when it does not fail.
std::string EntryFailure(TDirectory& directory) {
  try {
    directory.ReadEntry("sAMAccountName", platform::UserName(), {"title"});
  } catch (const std::runtime_error& failure) {
    return failure.what();
  }
  return {};
}

TEST(DirectoryLookup, ServerStoppedAfterOpenFailsTheEntrySearch) {
  TDirectory directory({1s, 1s, 3s});
  directory.Open(TestDirectory().Address());
  ServerOutage outage(false);
  const std::string failure = EntryFailure(directory);
  EXPECT_TRUE(failure.starts_with("searching the user's entry failed: Can't contact LDAP server")) << failure;
  EXPECT_EQ(directory.ReadAttribute("title"), "");
  EXPECT_EQ(directory.ReadAttribute(""), "");
}

TEST(DirectoryLookup, HungServerAfterOpenFailsTheEntrySearchWithinTheSearchLimit) {
  TDirectory directory({5s, 500ms, 15s});
  directory.Open(TestDirectory().Address());
  ServerOutage outage(true);
  const auto start = Clock::now();
  const std::string failure = EntryFailure(directory);
  EXPECT_TRUE(failure.starts_with("searching the user's entry failed: no answer within 500 ms")) << failure;
  EXPECT_LT(Clock::now() - start, 500ms + kSlack);
  EXPECT_EQ(directory.ReadAttribute("title"), "");
}

// A search the server does not answer fails as an LdapTimeout; one the server cannot
// take (it is gone) fails as another error.
TEST(LdapClientOutage, OnlyASilentServerFailsTheSearchAsATimeout) {
  for (const bool hang : {true, false}) {
    SCOPED_TRACE(hang ? "hung" : "stopped");
    platform::LdapConnection connection;
    connection.Open(TestDirectory().Address(), 5s);
    ServerOutage outage(hang);
    try {
      connection.Search("", platform::LdapScope::Base, "(objectClass=*)", {"namingContexts"}, 500ms);
      ADD_FAILURE() << "the search succeeded";
    } catch (const platform::LdapTimeout& failure) {
      EXPECT_TRUE(hang) << failure.what();
      EXPECT_STREQ(failure.what(), "no answer within 500 ms");
    } catch (const std::runtime_error& failure) {
      EXPECT_FALSE(hang) << failure.what();
    }
  }
}

// The groups' search may be refused (a server without the in-chain rule): the direct
// groups stand. A server that does not answer fails the run, as the entry's search does.
TEST(DirectoryLookup, OnlyASilentServerFailsTheGroupsSearch) {
  for (const bool hang : {true, false}) {
    SCOPED_TRACE(hang ? "hung" : "stopped");
    TDirectory directory({5s, 500ms, 15s});
    directory.Open(TestDirectory().Address());
    ASSERT_TRUE(directory.ReadEntry("sAMAccountName", platform::UserName(), {"memberOf"}));
    ServerOutage outage(hang);
    try {
      const std::vector<std::string> groups = directory.ReadGroups();
      EXPECT_FALSE(hang);
      EXPECT_EQ(groups, (std::vector<std::string>{"cn=Europe Sales,ou=Groups,dc=corp,dc=example",
                                                  "cn=Sales\\, Outer,ou=Groups,dc=corp,dc=example"}));
    } catch (const std::runtime_error& failure) {
      EXPECT_TRUE(hang);
      EXPECT_TRUE(std::string(failure.what())
                      .starts_with("searching the user's groups failed: no answer within 500 ms"))
          << failure.what();
    }
  }
}

TEST(DirectoryOpen, HungServerFailsWithinTheConnectLimit) {
  const std::string address = TestDirectory().Address();
  ServerOutage outage(true);
  TDirectory directory({500ms, 10s, 15s});
  const auto start = Clock::now();
  EXPECT_THROW(directory.Open(address), platform::LdapTimeout);
  EXPECT_LT(Clock::now() - start, 500ms + kSlack);
}

// Each search is cut at its own limit, and all of them together at the limit of the
// whole conversation, counted from Open: a server that answers each step just in
// time cannot keep a run waiting longer.
TEST(DirectoryLookup, TheWholeConversationEndsWithinItsLimit) {
  TDirectory directory({5s, 1s, 1500ms});
  const auto start = Clock::now();
  directory.Open(TestDirectory().Address());
  ServerOutage outage(true);
  const std::string search = "searching the user's entry failed: no answer within ";
  const std::string first = EntryFailure(directory);
  EXPECT_TRUE(first.starts_with(search + "1 second;") || first == search + "1 second")
      << first << " (the search's own limit comes first)";
  const std::string second = EntryFailure(directory);
  EXPECT_TRUE(second.starts_with(search + "1500 ms in all")) << second << " (the second gets what is left)";
  EXPECT_LT(Clock::now() - start, 1500ms + kSlack);
  const std::string third = EntryFailure(directory);
  EXPECT_TRUE(third.starts_with(search + "1500 ms in all")) << third << " (nothing is left for a third)";
}

}  // namespace
