// The directory lookup when the server goes away or hangs after the connection is
// made: these tests stop and freeze the shared slapd, which only the POSIX test run
// owns (the Windows run borrows a server started outside it).
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "directory/directory.h"
#include "directory/directory_limits.h"
#include "platform/account.h"
#include "support/slapd_server.h"

namespace {

using Clock = std::chrono::steady_clock;

// Slack for process scheduling on top of a timeout the code promises to keep.
constexpr auto kSlack = std::chrono::seconds(5);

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
  TDirectory directory;
  directory.Open(TestDirectory().Address());
  ServerOutage outage(false);
  const auto start = Clock::now();
  const std::string failure = EntryFailure(directory);
  EXPECT_TRUE(failure.starts_with("searching the user's entry failed: Can't contact LDAP server")) << failure;
  EXPECT_LT(Clock::now() - start, kDirectorySearchTimeout + kSlack);
  EXPECT_EQ(directory.ReadAttribute("title"), "");
  EXPECT_EQ(directory.ReadAttribute(""), "");
}

TEST(DirectoryLookup, HungServerAfterOpenFailsTheEntrySearchWithinTheSearchTimeout) {
  TDirectory directory;
  directory.Open(TestDirectory().Address());
  ServerOutage outage(true);
  const auto start = Clock::now();
  const std::string failure = EntryFailure(directory);
  EXPECT_TRUE(failure.starts_with("searching the user's entry failed: no answer within " +
                                  std::to_string(kDirectorySearchTimeout.count()) + " seconds"))
      << failure;
  EXPECT_LT(Clock::now() - start, kDirectorySearchTimeout + kSlack);
  EXPECT_EQ(directory.ReadAttribute("title"), "");
}

TEST(DirectoryOpen, HungServerFailsWithinTheConnectTimeout) {
  const std::string address = TestDirectory().Address();
  ServerOutage outage(true);
  TDirectory directory;
  const auto start = Clock::now();
  EXPECT_THROW(directory.Open(address), std::runtime_error);
  EXPECT_LT(Clock::now() - start, kDirectoryConnectTimeout + kSlack);
}

}  // namespace
