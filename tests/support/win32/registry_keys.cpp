#include "support/win32/registry_keys.h"

#include <stdexcept>

namespace {

class OpenKey {
 public:
  OpenKey(HKEY root, const std::string& path, REGSAM access) {
    if (RegOpenKeyExA(root, path.c_str(), 0, access, &key_) != ERROR_SUCCESS) key_ = nullptr;
  }
  ~OpenKey() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  OpenKey(const OpenKey&) = delete;
  OpenKey& operator=(const OpenKey&) = delete;
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

bool KeyExists(HKEY root, const std::string& path) { return OpenKey(root, path, KEY_READ).get() != nullptr; }

// The shortest leading part of `path` (components split at "\") that names no key.
std::string FirstMissing(HKEY root, const std::string& path) {
  for (std::size_t end = path.find('\\');; end = path.find('\\', end + 1)) {
    const std::string prefix = path.substr(0, end);
    if (!KeyExists(root, prefix)) return prefix;
    if (end == std::string::npos) return {};
  }
}

}  // namespace

ScopedRegistryKey::ScopedRegistryKey(HKEY root, const std::string& path)
    : root_(root), path_(path), createdTop_(FirstMissing(root, path)) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    throw std::runtime_error("cannot create the registry key " + path);
  }
  RegCloseKey(key);
}

ScopedRegistryKey::~ScopedRegistryKey() {
  if (!createdTop_.empty()) {
    RegDeleteTreeA(root_, createdTop_.c_str());
    return;
  }
  const OpenKey key(root_, path_, KEY_SET_VALUE);
  if (key.get() == nullptr) return;
  for (const std::string& name : valuesSet_) RegDeleteValueA(key.get(), name.c_str());
}

void ScopedRegistryKey::SetString(const std::string& name, const std::string& value) {
  const OpenKey key(root_, path_, KEY_SET_VALUE);
  if (key.get() == nullptr ||
      RegSetValueExA(key.get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>(value.size() + 1)) != ERROR_SUCCESS) {
    throw std::runtime_error("cannot write the registry value " + name);
  }
  valuesSet_.push_back(name);
}

void ScopedRegistryKey::SetDword(const std::string& name, DWORD value) {
  const OpenKey key(root_, path_, KEY_SET_VALUE);
  if (key.get() == nullptr ||
      RegSetValueExA(key.get(), name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                     sizeof value) != ERROR_SUCCESS) {
    throw std::runtime_error("cannot write the registry value " + name);
  }
  valuesSet_.push_back(name);
}

std::optional<RegistryValue> QueryValue(HKEY root, const std::string& path, const std::string& name) {
  const OpenKey key(root, path, KEY_QUERY_VALUE);
  if (key.get() == nullptr) return std::nullopt;
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExA(key.get(), name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
    return std::nullopt;
  std::string bytes(size, '\0');
  if (RegQueryValueExA(key.get(), name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()),
                       &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  bytes.resize(size);
  return RegistryValue{type, bytes};
}
