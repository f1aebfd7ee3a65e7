// The registry accessor on the Windows registry. Keys are opened; only
// OpenOrCreateKey makes one, and only directly below a key that exists.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/registry.h"
#include "platform/win32/windows_error.h"

namespace platform {
namespace {

std::string Quoted(const std::string& name) { return "'" + name + "'"; }

// The key path as the API wants it: relative to the root, without separators at
// either end.
std::string RelativeKeyPath(const std::string& path) {
  const auto first = path.find_first_not_of('\\');
  if (first == std::string::npos) return {};
  const auto last = path.find_last_not_of('\\');
  return path.substr(first, last - first + 1);
}

HKEY RootKey(RegistryRoot root) {
  return root == RegistryRoot::ClassesRoot ? HKEY_CLASSES_ROOT : HKEY_CURRENT_USER;
}

// The longest key name the registry allows, plus its terminating zero.
constexpr DWORD kMaxKeyName = 256;

}  // namespace

struct Registry::Impl {
  RegistryRoot root = RegistryRoot::CurrentUser;
  HKEY key = nullptr;

  ~Impl() { Close(); }

  void Close() {
    if (key != nullptr) RegCloseKey(key);
    key = nullptr;
  }

  HKEY OpenKeyOrThrow(const std::string& valueName) const {
    if (key == nullptr) throw std::runtime_error("no registry key is open for the value " + Quoted(valueName));
    return key;
  }

  // The value's type and bytes; false when it does not exist.
  bool Query(const std::string& name, DWORD& type, std::vector<BYTE>& data) const {
    const HKEY open = OpenKeyOrThrow(name);
    for (;;) {
      DWORD size = static_cast<DWORD>(data.size());
      const LONG result = RegQueryValueExA(open, name.c_str(), nullptr, &type, data.empty() ? nullptr : data.data(),
                                           &size);
      if (result == ERROR_FILE_NOT_FOUND) return false;
      if (result == ERROR_MORE_DATA || (result == ERROR_SUCCESS && data.size() < size)) {
        data.resize(size);
        continue;
      }
      if (result != ERROR_SUCCESS) {
        throw std::runtime_error("cannot read the registry value " + Quoted(name) + ": " + win32::ErrorText(result));
      }
      data.resize(size);
      return true;
    }
  }

  void QueryExisting(const std::string& name, DWORD& type, std::vector<BYTE>& data) const {
    if (!Query(name, type, data)) {
      throw std::runtime_error("the registry value " + Quoted(name) + " does not exist");
    }
  }

  void Set(const std::string& name, DWORD type, const void* bytes, size_t size) const {
    const LONG result =
        RegSetValueExA(OpenKeyOrThrow(name), name.c_str(), 0, type, static_cast<const BYTE*>(bytes),
                       static_cast<DWORD>(size));
    if (result != ERROR_SUCCESS) {
      throw std::runtime_error("cannot write the registry value " + Quoted(name) + ": " + win32::ErrorText(result));
    }
  }
};

Registry::Registry() : impl_(std::make_unique<Impl>()) {}
Registry::~Registry() = default;

void Registry::SetRoot(RegistryRoot root) {
  impl_->Close();
  impl_->root = root;
}

bool Registry::OpenKey(const std::string& path) {
  impl_->Close();
  const std::string relative = RelativeKeyPath(path);
  HKEY key = nullptr;
  LONG result = RegOpenKeyExA(RootKey(impl_->root), relative.c_str(), 0, KEY_READ | KEY_WRITE, &key);
  if (result == ERROR_ACCESS_DENIED) {
    result = RegOpenKeyExA(RootKey(impl_->root), relative.c_str(), 0, KEY_READ, &key);
  }
  if (result != ERROR_SUCCESS) return false;
  impl_->key = key;
  return true;
}

void Registry::CloseKey() { impl_->Close(); }

bool Registry::OpenOrCreateKey(const std::string& path) {
  if (OpenKey(path)) return true;
  const std::string relative = RelativeKeyPath(path);
  const auto cut = relative.rfind('\\');
  const std::string parentPath = cut == std::string::npos ? std::string() : relative.substr(0, cut);
  const std::string name = cut == std::string::npos ? relative : relative.substr(cut + 1);
  if (name.empty()) return false;
  HKEY parent = nullptr;
  if (RegOpenKeyExA(RootKey(impl_->root), parentPath.c_str(), 0, KEY_CREATE_SUB_KEY, &parent) != ERROR_SUCCESS) {
    return false;
  }
  HKEY key = nullptr;
  const LONG result =
      RegCreateKeyExA(parent, name.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr);
  RegCloseKey(parent);
  if (result != ERROR_SUCCESS) {
    throw std::runtime_error("cannot create the registry key " + Quoted(relative) + ": " + win32::ErrorText(result));
  }
  impl_->key = key;
  return true;
}

std::vector<std::string> Registry::SubKeyNames() {
  const HKEY open = impl_->key;
  if (open == nullptr) throw std::runtime_error("no registry key is open to list its subkeys");
  std::vector<std::string> names;
  for (DWORD index = 0;; ++index) {
    char name[kMaxKeyName];
    DWORD size = kMaxKeyName;
    const LONG result = RegEnumKeyExA(open, index, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_NO_MORE_ITEMS) return names;
    if (result != ERROR_SUCCESS) {
      throw std::runtime_error("cannot list the registry subkeys: " + win32::ErrorText(result));
    }
    names.emplace_back(name, size);
  }
}

RegistryValueType Registry::ValueType(const std::string& name) {
  if (impl_->key == nullptr) return RegistryValueType::None;
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExA(impl_->key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
    return RegistryValueType::None;
  }
  switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      return RegistryValueType::Text;
    case REG_DWORD:
      return size == sizeof(DWORD) ? RegistryValueType::Integer : RegistryValueType::Other;
    case REG_BINARY:
      return RegistryValueType::Binary;
    default:
      return RegistryValueType::Other;
  }
}

bool Registry::ValueExists(const std::string& name) {
  if (impl_->key == nullptr) return false;
  return RegQueryValueExA(impl_->key, name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

std::string Registry::ReadString(const std::string& name) {
  DWORD type = 0;
  std::vector<BYTE> data;
  impl_->QueryExisting(name, type, data);
  if (type != REG_SZ && type != REG_EXPAND_SZ) {
    throw std::runtime_error("invalid data type for the registry value " + Quoted(name));
  }
  std::string text(data.begin(), data.end());
  const auto end = text.find('\0');
  return end == std::string::npos ? text : text.substr(0, end);
}

std::int32_t Registry::ReadInteger(const std::string& name) {
  DWORD type = 0;
  std::vector<BYTE> data;
  impl_->QueryExisting(name, type, data);
  if (type != REG_DWORD || data.size() != sizeof(DWORD)) {
    throw std::runtime_error("invalid data type for the registry value " + Quoted(name));
  }
  DWORD value = 0;
  std::memcpy(&value, data.data(), sizeof value);
  return static_cast<std::int32_t>(value);
}

std::string Registry::ReadBinary(const std::string& name) {
  DWORD type = 0;
  std::vector<BYTE> data;
  impl_->QueryExisting(name, type, data);
  if (type != REG_BINARY) throw std::runtime_error("invalid data type for the registry value " + Quoted(name));
  return std::string(data.begin(), data.end());
}

void Registry::WriteBinary(const std::string& name, const std::string& bytes) {
  impl_->Set(name, REG_BINARY, bytes.data(), bytes.size());
}

void Registry::WriteString(const std::string& name, const std::string& value) {
  impl_->Set(name, REG_SZ, value.c_str(), value.size() + 1);
}

void Registry::WriteInteger(const std::string& name, std::int32_t value) {
  const DWORD data = static_cast<DWORD>(value);
  impl_->Set(name, REG_DWORD, &data, sizeof data);
}

bool Registry::DeleteValue(const std::string& name) {
  const LONG result = RegDeleteValueA(impl_->OpenKeyOrThrow(name), name.c_str());
  if (result == ERROR_FILE_NOT_FOUND) return false;
  if (result != ERROR_SUCCESS) {
    throw std::runtime_error("cannot delete the registry value " + Quoted(name) + ": " + win32::ErrorText(result));
  }
  return true;
}

}  // namespace platform
