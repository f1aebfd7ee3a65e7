#include <stdexcept>

#include "platform/file_operation.h"

namespace platform {
bool CopyFiles(const std::vector<std::string>&, const std::string&) {
  throw std::runtime_error("file operations are not built yet");
}
bool DeleteFiles(const std::vector<std::string>&) { throw std::runtime_error("file operations are not built yet"); }
}  // namespace platform
