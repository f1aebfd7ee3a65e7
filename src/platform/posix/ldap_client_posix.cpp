#include <stdexcept>

#include "platform/ldap_client.h"

namespace platform {

struct LdapConnection::Impl {};
LdapConnection::LdapConnection() = default;
LdapConnection::~LdapConnection() = default;

void LdapConnection::Open(const std::string&, std::chrono::seconds) {
  throw std::runtime_error("the directory client is not built yet");
}

bool LdapConnection::Search(const std::string&, LdapScope, const std::string&, const std::vector<std::string>&,
                            std::chrono::seconds, std::vector<LdapEntry>&) {
  return false;
}

}  // namespace platform
