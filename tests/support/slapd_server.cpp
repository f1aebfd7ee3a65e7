// What the test directory server's two sides share: its log tells how many searches
// reached it, and a directory that is not there fails the same way to open.
#include "support/slapd_server.h"

#include <stdexcept>

#include "directory/directory.h"

int SlapdServer::SearchCount() const {
  const std::string log = Log();
  int count = 0;
  for (auto at = log.find(" SRCH base="); at != std::string::npos; at = log.find(" SRCH base=", at + 1)) ++count;
  return count;
}

std::string UnreachableOpenReason(std::string& address) {
  address = "127.0.0.1:" + std::to_string(UnusedLoopbackPort());
  TDirectory directory;
  try {
    directory.Open(address);
  } catch (const std::runtime_error& failure) {
    return failure.what();
  }
  return {};
}
