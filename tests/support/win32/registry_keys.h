// Registry keys that a Windows test sets up for the program and takes away again.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

// Creates the key `path` below `root` for the life of a test. The part of the path that
// did not exist before is deleted with everything in it afterwards; in a key that
// existed already, the values set through this object are deleted instead.
class ScopedRegistryKey {
 public:
  ScopedRegistryKey(HKEY root, const std::string& path);
  ~ScopedRegistryKey();
  ScopedRegistryKey(const ScopedRegistryKey&) = delete;
  ScopedRegistryKey& operator=(const ScopedRegistryKey&) = delete;

  void SetString(const std::string& name, const std::string& value);
  void SetDword(const std::string& name, DWORD value);

 private:
  HKEY root_;
  std::string path_;
  std::string createdTop_;  // the first component that did not exist; "" when none
  std::vector<std::string> valuesSet_;
};

// A value as RegQueryValueExA reads it: its type and bytes; nothing when the key or the
// value is missing.
struct RegistryValue {
  DWORD type = 0;
  std::string bytes;
  bool operator==(const RegistryValue&) const = default;
};
std::optional<RegistryValue> QueryValue(HKEY root, const std::string& path, const std::string& name);
