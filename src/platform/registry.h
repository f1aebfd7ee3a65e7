// The registry accessor through which every registry access of a run goes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace platform {

enum class RegistryRoot { ClassesRoot, CurrentUser };

// One accessor with a current root key and at most one open key. Keys are named by
// absolute paths below the root ("\Software\..."), compare without regard to letter
// case, and are never created. Operations on values need an open key.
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

  // Whether the open key holds a value of this name ("" is the default value); false
  // when no key is open.
  bool ValueExists(const std::string& name);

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

  // Deletes the value; returns false when it did not exist, throws when refused.
  bool DeleteValue(const std::string& name);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
