#include <stdexcept>

#include "platform/account.h"

namespace platform {
std::string UserName() { throw std::runtime_error("the user name is not built yet"); }
std::string LogonDomainName() { throw std::runtime_error("the logon domain is not built yet"); }
}  // namespace platform
