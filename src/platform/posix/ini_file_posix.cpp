#include <stdexcept>

#include "platform/ini_file.h"

namespace platform {
std::string ReadIniString(const std::string&, const std::string&, const std::string&, const std::string&) {
  throw std::runtime_error("the defaults file reader is not built yet");
}
}  // namespace platform
