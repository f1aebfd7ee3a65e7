#include <pwd.h>
#include <unistd.h>

#include "support/system_user.h"

std::string SystemUserName() {
  const passwd* entry = getpwuid(geteuid());
  return entry && entry->pw_name ? entry->pw_name : "";
}
