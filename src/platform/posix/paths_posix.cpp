/*
 * Finds the running program's own path through Linux's /proc link.
 */
#include <unistd.h>

#include <climits>

#include "platform/paths.h"

namespace platform {

char PathSeparator() { return '/'; }

std::string ProgramPath() {
  char buffer[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
  // readlink truncates silently, so a full buffer counts as failure.
  if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer) return {};
  return std::string(buffer, static_cast<size_t>(length));
}

}  // namespace platform
