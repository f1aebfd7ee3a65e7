#include <stdexcept>

#include "platform/registry.h"

namespace platform {
namespace {
[[noreturn]] void NotBuilt() { throw std::runtime_error("the registry store is not built yet"); }
}  // namespace

struct Registry::Impl {};
Registry::Registry() = default;
Registry::~Registry() = default;
void Registry::SetRoot(RegistryRoot) { NotBuilt(); }
bool Registry::OpenKey(const std::string&) { NotBuilt(); }
void Registry::CloseKey() { NotBuilt(); }
bool Registry::ValueExists(const std::string&) { NotBuilt(); }
std::string Registry::ReadString(const std::string&) { NotBuilt(); }
std::int32_t Registry::ReadInteger(const std::string&) { NotBuilt(); }
void Registry::WriteBinary(const std::string&, const std::string&) { NotBuilt(); }
void Registry::WriteString(const std::string&, const std::string&) { NotBuilt(); }
bool Registry::DeleteValue(const std::string&) { NotBuilt(); }
}  // namespace platform
