// The registry accessor through which every registry access of a run goes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class RegistryRoot { ClassesRoot, CurrentUser };

// The kind of a value as far as the accessor reads it: Text is what ReadString reads,
// Integer what ReadInteger reads, Binary what ReadBinary reads; Other is any other
// type (a list of texts, a 64-bit number, ...); None means there is no such value.
enum class RegistryValueType { None, Text, Integer, Binary, Other };

// One accessor with a current root key and at most one open key. Keys are named by
// absolute paths below the root ("\Software\..."), compare without regard to letter
// case, and are created only by OpenOrCreateKey. Operations on values and subkeys need
// an open key.
//
// Windows: the registry API. POSIX: one file per root key in the registry folder
// <application data>/pennrove/registry/ ("HKEY_CURRENT_USER.reg",
// "HKEY_CLASSES_ROOT.reg") in the text format of a registry export, read when a key is
// opened and rewritten atomically on every write.
//
// Failures throw std::runtime_error, worded the same on every platform (<key> is the
// root's name and the path as opened, e.g. "HKEY_CURRENT_USER\Software\X"; <value>
// is the name in double quotes, or (default)):
//   Registry value <value> does not exist in <key>
//   Registry value <value> in <key> is not text | a 32-bit integer | binary
//   No registry key is open for the value <value>
//   Cannot write | delete the registry value <value> in <key>: <reason>
// POSIX adds the store's own failures: a store it cannot read is "Malformed registry
// file <path>, line <n>: ...", one it cannot write names the file.
class Registry {
 public:
  Registry();
  ~Registry();
  Registry(const Registry&) = delete;
  Registry& operator=(const Registry&) = delete;

  // Closes any open key and makes `root` the root of later opens. Default: CurrentUser.
  void SetRoot(RegistryRoot root);

  // Opens an existing key; returns false (and leaves no key open) when it does not exist.
  bool OpenKey(const std::string& path);
  void CloseKey();

  // Opens the key, creating it first when it does not exist but the key it lies in
  // does; returns false (and leaves no key open) when that key is missing too. So at
  // most the last component of `path` is ever made. Throws when the creation is refused.
  bool OpenOrCreateKey(const std::string& path);

  // The names of the keys directly below the open key, each once, in no particular
  // order; empty when it has none. Throws when no key is open or the listing fails.
  std::vector<std::string> SubKeyNames();

  // Whether the open key holds a value of this name ("" is the default value); false
  // when no key is open.
  bool ValueExists(const std::string& name);

  // The type of the named value of the open key; None when it is missing or no key is
  // open.
  RegistryValueType ValueType(const std::string& name);

  // The value as text (expandable text as it is stored, unexpanded); throws when it is
  // missing or not text.
  std::string ReadString(const std::string& name);

  // The value as a 32-bit integer; throws when it is missing or not a 32-bit integer.
  std::int32_t ReadInteger(const std::string& name);

  // The data of a binary value; throws when it is missing or not binary.
  std::string ReadBinary(const std::string& name);

  // Writes a binary value made of `bytes`, replacing any value of that name.
  void WriteBinary(const std::string& name, const std::string& bytes);

  // Writes a text value, replacing any value of that name.
  void WriteString(const std::string& name, const std::string& value);

  // Writes a 32-bit integer value (REG_DWORD), replacing any value of that name.
  void WriteInteger(const std::string& name, std::int32_t value);

  // Deletes the value; returns false when it did not exist, throws when refused.
  bool DeleteValue(const std::string& name);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
