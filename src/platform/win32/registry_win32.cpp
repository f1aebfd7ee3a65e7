// The registry accessor on the Windows registry. Keys are opened; only
// OpenOrCreateKey makes one, and only directly below a key that exists. Names and text
// values pass through the wide calls, converted from and to the program's UTF-8.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/registry.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/windows_error.h"

namespace platform {
namespace {

// A value's name as failures give it: in double quotes, or (default).
std::string DisplayName(const std::string& name) { return name.empty() ? "(default)" : "\"" + name + "\""; }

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

const char* RootName(RegistryRoot root) {
  return root == RegistryRoot::ClassesRoot ? "HKEY_CLASSES_ROOT" : "HKEY_CURRENT_USER";
}

// The longest key name the registry allows, plus its terminating zero.
constexpr DWORD kMaxKeyName = 256;

}  // namespace

struct Registry::Impl {
  RegistryRoot root = RegistryRoot::CurrentUser;
  HKEY key = nullptr;
  std::string keyName;  // the open key as failures name it: "HKEY_CURRENT_USER\Software\X"

  ~Impl() { Close(); }

  void Close() {
    if (key != nullptr) RegCloseKey(key);
    key = nullptr;
  }

  HKEY OpenKeyOrThrow(const std::string& valueName) const {
    if (key == nullptr)
      throw std::runtime_error("No registry key is open for the value " + DisplayName(valueName));
    return key;
  }

  // "Cannot <verb> the registry value <name> in <key>: <system's reason>".
  [[noreturn]] void Refused(const char* verb, const std::string& name, LONG result) const {
    throw std::runtime_error(std::string("Cannot ") + verb + " the registry value " + DisplayName(name) +
                             " in " + keyName + ": " + win32::ErrorText(static_cast<unsigned long>(result)));
  }

  [[noreturn]] void WrongType(const std::string& name, const char* wanted) const {
    throw std::runtime_error("Registry value " + DisplayName(name) + " in " + keyName + " is not " + wanted);
  }

  // The value's type and bytes; false when it does not exist.
  bool Query(const std::string& name, DWORD& type, std::vector<BYTE>& data) const {
    const HKEY open = OpenKeyOrThrow(name);
    for (;;) {
      DWORD size = static_cast<DWORD>(data.size());
      const LONG result = RegQueryValueExW(open, win32::Wide(name).c_str(), nullptr, &type,
                                           data.empty() ? nullptr : data.data(), &size);
      if (result == ERROR_FILE_NOT_FOUND) return false;
      if (result == ERROR_MORE_DATA || (result == ERROR_SUCCESS && data.size() < size)) {
        data.resize(size);
        continue;
      }
      if (result != ERROR_SUCCESS) Refused("read", name, result);
      data.resize(size);
      return true;
    }
  }

  void QueryExisting(const std::string& name, DWORD& type, std::vector<BYTE>& data) const {
    if (!Query(name, type, data)) {
      throw std::runtime_error("Registry value " + DisplayName(name) + " does not exist in " + keyName);
    }
  }

  void Set(const std::string& name, DWORD type, const void* bytes, size_t size) const {
    const LONG result = RegSetValueExW(OpenKeyOrThrow(name), win32::Wide(name).c_str(), 0, type,
                                       static_cast<const BYTE*>(bytes), static_cast<DWORD>(size));
    if (result != ERROR_SUCCESS) Refused("write", name, result);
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
  const std::string relativePath = RelativeKeyPath(path);
  const std::wstring relative = win32::Wide(relativePath);
  HKEY key = nullptr;
  LONG result = RegOpenKeyExW(RootKey(impl_->root), relative.c_str(), 0, KEY_READ | KEY_WRITE, &key);
  if (result == ERROR_ACCESS_DENIED) {
    result = RegOpenKeyExW(RootKey(impl_->root), relative.c_str(), 0, KEY_READ, &key);
  }
  if (result != ERROR_SUCCESS) return false;
  impl_->key = key;
  impl_->keyName = std::string(RootName(impl_->root)) + (relativePath.empty() ? "" : "\\" + relativePath);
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
  if (RegOpenKeyExW(RootKey(impl_->root), win32::Wide(parentPath).c_str(), 0, KEY_CREATE_SUB_KEY, &parent) !=
      ERROR_SUCCESS) {
    return false;
  }
  HKEY key = nullptr;
  const LONG result = RegCreateKeyExW(parent, win32::Wide(name).c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE,
                                      nullptr, &key, nullptr);
  RegCloseKey(parent);
  const std::string keyName = std::string(RootName(impl_->root)) + "\\" + relative;
  if (result != ERROR_SUCCESS) {
    throw std::runtime_error("Cannot create the registry key " + keyName + ": " +
                             win32::ErrorText(static_cast<unsigned long>(result)));
  }
  impl_->key = key;
  impl_->keyName = keyName;
  return true;
}

std::vector<std::string> Registry::SubKeyNames() {
  const HKEY open = impl_->key;
  if (open == nullptr) throw std::runtime_error("No registry key is open to list its subkeys");
  std::vector<std::string> names;
  for (DWORD index = 0;; ++index) {
    wchar_t name[kMaxKeyName];
    DWORD size = kMaxKeyName;
    const LONG result = RegEnumKeyExW(open, index, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (result == ERROR_NO_MORE_ITEMS) return names;
    if (result != ERROR_SUCCESS) {
      throw std::runtime_error("Cannot list the registry subkeys of " + impl_->keyName + ": " +
                               win32::ErrorText(static_cast<unsigned long>(result)));
    }
    names.push_back(win32::Utf8(std::wstring_view(name, size)));
  }
}

RegistryValueType Registry::ValueType(const std::string& name) {
  if (impl_->key == nullptr) return RegistryValueType::None;
  DWORD type = 0;
  DWORD size = 0;
  if (RegQueryValueExW(impl_->key, win32::Wide(name).c_str(), nullptr, &type, nullptr, &size) !=
      ERROR_SUCCESS) {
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
  return RegQueryValueExW(impl_->key, win32::Wide(name).c_str(), nullptr, nullptr, nullptr, nullptr) ==
         ERROR_SUCCESS;
}

std::string Registry::ReadString(const std::string& name) {
  DWORD type = 0;
  std::vector<BYTE> data;
  impl_->QueryExisting(name, type, data);
  if (type != REG_SZ && type != REG_EXPAND_SZ) impl_->WrongType(name, "text");
  std::wstring text(data.size() / sizeof(wchar_t), L'\0');
  std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
  const auto end = text.find(L'\0');
  return win32::Utf8(end == std::wstring::npos ? std::wstring_view(text)
                                               : std::wstring_view(text).substr(0, end));
}

std::int32_t Registry::ReadInteger(const std::string& name) {
  DWORD type = 0;
  std::vector<BYTE> data;
  impl_->QueryExisting(name, type, data);
  if (type != REG_DWORD || data.size() != sizeof(DWORD)) impl_->WrongType(name, "a 32-bit integer");
  DWORD value = 0;
  std::memcpy(&value, data.data(), sizeof value);
  return static_cast<std::int32_t>(value);
}

std::string Registry::ReadBinary(const std::string& name) {
  DWORD type = 0;
  std::vector<BYTE> data;
  impl_->QueryExisting(name, type, data);
  if (type != REG_BINARY) impl_->WrongType(name, "binary");
  return std::string(data.begin(), data.end());
}

void Registry::WriteBinary(const std::string& name, const std::string& bytes) {
  impl_->Set(name, REG_BINARY, bytes.data(), bytes.size());
}

void Registry::WriteString(const std::string& name, const std::string& value) {
  const std::wstring text = win32::Wide(value);
  impl_->Set(name, REG_SZ, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
}

void Registry::WriteInteger(const std::string& name, std::int32_t value) {
  const DWORD data = static_cast<DWORD>(value);
  impl_->Set(name, REG_DWORD, &data, sizeof data);
}

bool Registry::DeleteValue(const std::string& name) {
  const LONG result = RegDeleteValueW(impl_->OpenKeyOrThrow(name), win32::Wide(name).c_str());
  if (result == ERROR_FILE_NOT_FOUND) return false;
  if (result != ERROR_SUCCESS) impl_->Refused("delete", name, result);
  return true;
}

}  // namespace platform
