// What the test directory server's two sides share: its log tells how many searches
// reached it, and a directory that is not there fails the same way to open.
#include "support/slapd_server.h"

#include <stdexcept>

#include "directory/directory.h"

namespace {

int Occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

}  // namespace

int SlapdServer::SearchCount() const { return Occurrences(Log(), " SRCH base="); }

int SlapdServer::EntrySearchCount() const {
  return Occurrences(Log(), std::string(" SRCH base=\"") + kBaseDn + "\"");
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
