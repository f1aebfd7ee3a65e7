// The registry on the Windows registry API. Keys are opened; only CreateSubKey makes
// one, directly below a key that is open. Names and text values pass through the wide
// calls, converted from and to the program's UTF-8. Every change is made at once, so
// Save has nothing left to do.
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

HKEY RootKey(RegistryRoot root) {
  return root == RegistryRoot::ClassesRoot    ? HKEY_CLASSES_ROOT
         : root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE
                                              : HKEY_CURRENT_USER;
}

// The longest key name the registry allows, plus its terminating zero.
constexpr DWORD kMaxKeyName = 256;

// The registry calls return their error code directly; GetLastError plays no part.
std::string Reason(LONG result) { return win32::ErrorText(static_cast<unsigned long>(result)); }

class Win32Key final : public RegistryKey {
 public:
  Win32Key(HKEY key, std::string name) : key_(key), name_(std::move(name)) {}
  ~Win32Key() override { RegCloseKey(key_); }
  Win32Key(const Win32Key&) = delete;
  Win32Key& operator=(const Win32Key&) = delete;

  std::string Name() const override { return name_; }

  std::vector<std::string> SubKeyNames() const override {
    std::vector<std::string> names;
    // The number of subkeys is not asked for beforehand: the index runs until the system reports
    // that there are no more.
    for (DWORD index = 0;; ++index) {
      wchar_t name[kMaxKeyName];
      // Goes in as the room in the buffer and comes back as the name's length without its zero, so
      // it must be set afresh for each subkey.
      DWORD size = kMaxKeyName;
      const LONG result = RegEnumKeyExW(key_, index, name, &size, nullptr, nullptr, nullptr, nullptr);
      if (result == ERROR_NO_MORE_ITEMS) return names;
      if (result != ERROR_SUCCESS) {
        throw std::runtime_error("Cannot list the registry subkeys of " + name_ + ": " + Reason(result));
      }
      names.push_back(win32::Utf8(std::wstring_view(name, size)));
    }
  }

  std::vector<std::string> ValueNames() const override {
    std::vector<std::string> names;
    DWORD longest = 0;
    if (RegQueryInfoKeyW(key_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longest,
                         nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      longest = 16383;  // the longest value name the registry allows
    for (DWORD index = 0;; ++index) {
      std::wstring name(longest + 1, L'\0');
      DWORD size = longest + 1;
      const LONG result = RegEnumValueW(key_, index, name.data(), &size, nullptr, nullptr, nullptr, nullptr);
      if (result == ERROR_NO_MORE_ITEMS) return names;
      if (result != ERROR_SUCCESS)
        throw std::runtime_error("Cannot list the registry values of " + name_ + ": " + Reason(result));
      names.push_back(win32::Utf8(std::wstring_view(name.data(), size)));
    }
  }

  // Asks for type and size only, without fetching the data. Any failure gives None, not just a
  // value that does not exist.
  RegistryValueType ValueType(const std::string& name) const override {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExW(key_, win32::Wide(name).c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
      return RegistryValueType::None;
    }
    switch (type) {
      case REG_SZ:
      case REG_EXPAND_SZ:
        return RegistryValueType::Text;
      case REG_DWORD:
        // The same size test as in ReadInteger, which would refuse a REG_DWORD of another length.
        return size == sizeof(DWORD) ? RegistryValueType::Integer : RegistryValueType::Other;
      case REG_BINARY:
        return RegistryValueType::Binary;
      default:
        return RegistryValueType::Other;
    }
  }

  // Takes both text types; variables such as %PATH% in a REG_EXPAND_SZ value are returned
  // unexpanded.
  std::string ReadString(const std::string& name) const override {
    DWORD type = 0;
    std::vector<BYTE> data;
    QueryExisting(name, type, data);
    if (type != REG_SZ && type != REG_EXPAND_SZ) WrongType(name, "text");
    // The registry does not ensure that text has an even number of bytes: of 7 bytes, 3 characters
    // are taken and the odd byte is dropped.
    std::wstring text(data.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
    // Stored text may lack its terminating zero or hold more after it, so the text ends at the
    // first zero or, without one, at the end of the data.
    const auto end = text.find(L'\0');
    return win32::Utf8(end == std::wstring::npos ? std::wstring_view(text)
                                                 : std::wstring_view(text).substr(0, end));
  }

  std::int32_t ReadInteger(const std::string& name) const override {
    DWORD type = 0;
    std::vector<BYTE> data;
    QueryExisting(name, type, data);
    if (type != REG_DWORD || data.size() != sizeof(DWORD)) WrongType(name, "a 32-bit integer");
    DWORD value = 0;
    std::memcpy(&value, data.data(), sizeof value);
    // Keeps the bit pattern, so a stored 0xFFFFFFFF reads as -1; WriteInteger makes the opposite
    // conversion.
    return static_cast<std::int32_t>(value);
  }

  std::string ReadBinary(const std::string& name) const override {
    DWORD type = 0;
    std::vector<BYTE> data;
    QueryExisting(name, type, data);
    if (type != REG_BINARY) WrongType(name, "binary");
    return std::string(data.begin(), data.end());
  }

  void WriteBinary(const std::string& name, const std::string& bytes) override {
    Set(name, REG_BINARY, bytes.data(), bytes.size());
  }

  void WriteString(const std::string& name, const std::string& value) override {
    const std::wstring text = win32::Wide(value);
    // The size is in bytes and includes the terminating zero: "abc" is stored as 8 bytes.
    Set(name, REG_SZ, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  }

  void WriteInteger(const std::string& name, std::int32_t value) override {
    const DWORD data = static_cast<DWORD>(value);
    Set(name, REG_DWORD, &data, sizeof data);
  }

  // A value that is already gone gives false; any other failure throws.
  bool DeleteValue(const std::string& name) override {
    const LONG result = RegDeleteValueW(key_, win32::Wide(name).c_str());
    if (result == ERROR_FILE_NOT_FOUND) return false;
    if (result != ERROR_SUCCESS) Refused("delete", name, result);
    return true;
  }

  // Opens the subkey if it exists already, otherwise makes it. The returned key has a handle of
  // its own and does not depend on this object staying alive.
  std::unique_ptr<RegistryKey> CreateSubKey(const std::string& name) override {
    const std::string keyName = name_ + "\\" + name;
    // RegCreateKeyExW would make every missing key along a path with backslashes, so the check
    // keeps creation to one level.
    if (name.empty() || name.find('\\') != std::string::npos) {
      throw std::runtime_error("Cannot create the registry key " + keyName +
                               ": a key name is neither empty nor holds a backslash");
    }
    HKEY key = nullptr;
    const LONG result = RegCreateKeyExW(key_, win32::Wide(name).c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE,
                                        nullptr, &key, nullptr);
    if (result != ERROR_SUCCESS) {
      throw std::runtime_error("Cannot create the registry key " + keyName + ": " + Reason(result));
    }
    return std::make_unique<Win32Key>(key, keyName);
  }

 private:
  // "Cannot <verb> the registry value <name> in <key>: <system's reason>".
  [[noreturn]] void Refused(const char* verb, const std::string& name, LONG result) const {
    throw std::runtime_error(std::string("Cannot ") + verb + " the registry value " + DisplayName(name) +
                             " in " + name_ + ": " + Reason(result));
  }

  [[noreturn]] void WrongType(const std::string& name, const char* wanted) const {
    throw std::runtime_error("Registry value " + DisplayName(name) + " in " + name_ + " is not " + wanted);
  }

  // The value's type and bytes; false when it does not exist.
  bool Query(const std::string& name, DWORD& type, std::vector<BYTE>& data) const {
    // The first round, with an empty buffer, learns the size; the next fetches the bytes. A
    // 10-byte value is thus read in two rounds. If it grows in between, ERROR_MORE_DATA brings the
    // new size and another round. The type is set anew each time, so it belongs to the bytes
    // returned.
    for (;;) {
      DWORD size = static_cast<DWORD>(data.size());
      const LONG result = RegQueryValueExW(key_, win32::Wide(name).c_str(), nullptr, &type,
                                           data.empty() ? nullptr : data.data(), &size);
      if (result == ERROR_FILE_NOT_FOUND) return false;
      // With no buffer the call succeeds and reports only the size, so success alone does not mean
      // that the data has arrived.
      if (result == ERROR_MORE_DATA || (result == ERROR_SUCCESS && data.size() < size)) {
        data.resize(size);
        continue;
      }
      if (result != ERROR_SUCCESS) Refused("read", name, result);
      // Cuts off the surplus when the value shrank between the rounds.
      data.resize(size);
      return true;
    }
  }

  void QueryExisting(const std::string& name, DWORD& type, std::vector<BYTE>& data) const {
    if (!Query(name, type, data)) {
      throw std::runtime_error("Registry value " + DisplayName(name) + " does not exist in " + name_);
    }
  }

  // Creates the value or replaces it, type included. The size is in bytes.
  void Set(const std::string& name, DWORD type, const void* bytes, size_t size) const {
    const LONG result = RegSetValueExW(key_, win32::Wide(name).c_str(), 0, type,
                                       static_cast<const BYTE*>(bytes), static_cast<DWORD>(size));
    if (result != ERROR_SUCCESS) Refused("write", name, result);
  }

  HKEY key_;
  std::string name_;  // "HKEY_CURRENT_USER\Software\X"
};

class Win32Registry final : public Registry {
 public:
  std::unique_ptr<RegistryKey> Open(RegistryRoot root, const std::string& path) override {
    const std::optional<std::vector<std::string>> names = KeyPathNames(path);
    if (!names) return nullptr;
    std::string relative;
    for (const std::string& name : *names) relative += (relative.empty() ? "" : "\\") + name;
    const std::wstring wide = win32::Wide(relative);
    HKEY key = nullptr;
    const REGSAM access = root == RegistryRoot::LocalMachine ? KEY_READ : KEY_READ | KEY_WRITE;
    LONG result = RegOpenKeyExW(RootKey(root), wide.c_str(), 0, access, &key);
    if (result == ERROR_ACCESS_DENIED && access != KEY_READ)
      result = RegOpenKeyExW(RootKey(root), wide.c_str(), 0, KEY_READ, &key);
    if (result != ERROR_SUCCESS) return nullptr;
    return std::make_unique<Win32Key>(
        key, std::string(RootName(root)) + (relative.empty() ? "" : "\\" + relative));
  }

  void Save() override {}
};

}  // namespace

std::unique_ptr<Registry> OpenUserRegistry() { return std::make_unique<Win32Registry>(); }

}  // namespace platform
