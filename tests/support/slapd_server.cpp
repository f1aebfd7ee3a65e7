// What the test directory server's two sides share: its log tells how many searches
// reached it.
#include "support/slapd_server.h"

int SlapdServer::SearchCount() const {
  const std::string log = Log();
  int count = 0;
  for (auto at = log.find(" SRCH base="); at != std::string::npos; at = log.find(" SRCH base=", at + 1)) ++count;
  return count;
}
