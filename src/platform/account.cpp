#include "platform/account.h"

#include <array>

#include "text/ascii.h"

namespace platform {

bool IsServiceAccountSid(const std::string& sid) {
  constexpr std::array<const char*, 3> kServiceAccounts = {"S-1-5-18", "S-1-5-19", "S-1-5-20"};
  for (const char* account : kServiceAccounts) {
    if (text::AsciiEqualIgnoringCase(sid, account)) return true;
  }
  return false;
}

}  // namespace platform
