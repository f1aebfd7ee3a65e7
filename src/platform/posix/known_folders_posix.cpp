#include <stdexcept>

#include "platform/known_folders.h"

namespace platform {
std::string ApplicationDataFolder() { throw std::runtime_error("known folders are not built yet"); }
}  // namespace platform
