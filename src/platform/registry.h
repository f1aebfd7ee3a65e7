// The registry through which every registry access of a run goes: a Registry opens
// keys by root and path, and each open key is an object of its own that reads,
// writes and deletes its values and lists and makes the keys below it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// LocalMachine is read only: Windows opens its keys for reading alone, for the
// policies an administrator sets there.
enum class RegistryRoot { ClassesRoot, CurrentUser, LocalMachine };

// The kind of a value as far as a key reads it: Text is what ReadString reads,
// Integer what ReadInteger reads, Binary what ReadBinary reads; Other is any other
// type (a list of texts, a 64-bit number, ...); None means there is no such value.
enum class RegistryValueType { None, Text, Integer, Binary, Other };

// Failures throw std::runtime_error, worded the same on every platform (<key> is the
// root's name and the path as opened, e.g. "HKEY_CURRENT_USER\Software\X"; <value> is
// the name in double quotes, or (default)):
//   Registry value <value> does not exist in <key>
//   Registry value <value> in <key> is not text | a 32-bit integer | binary
//   Cannot write | delete the registry value <value> in <key>: <reason>
//   Cannot create the registry key <key>: <reason>
// Value names compare without regard to letter case; "" is the default value.
class RegistryKey {
 public:
  virtual ~RegistryKey() = default;

  // The key as failures name it: "HKEY_CURRENT_USER\Software\X".
  virtual std::string Name() const = 0;

  // The names of the keys directly below this one, each once, in no particular order.
  virtual std::vector<std::string> SubKeyNames() const = 0;

  // The names of the values of this key, each once, in no particular order; "" is the
  // default value.
  virtual std::vector<std::string> ValueNames() const = 0;

  // The type of the named value; None when it is missing.
  virtual RegistryValueType ValueType(const std::string& name) const = 0;
  bool ValueExists(const std::string& name) const { return ValueType(name) != RegistryValueType::None; }

  // The value as text (expandable text as it is stored, unexpanded); throws when it is
  // missing or not text.
  virtual std::string ReadString(const std::string& name) const = 0;
  // The value as a 32-bit integer; throws when it is missing or not a 32-bit integer.
  virtual std::int32_t ReadInteger(const std::string& name) const = 0;
  // The data of a binary value; throws when it is missing or not binary.
  virtual std::string ReadBinary(const std::string& name) const = 0;

  // Each write replaces any value of that name, whatever its type.
  virtual void WriteBinary(const std::string& name, const std::string& bytes) = 0;
  virtual void WriteString(const std::string& name, const std::string& value) = 0;
  virtual void WriteInteger(const std::string& name, std::int32_t value) = 0;  // REG_DWORD

  // Deletes the value; returns false when it did not exist, throws when refused.
  virtual bool DeleteValue(const std::string& name) = 0;

  // Opens the key `name` directly below this one, making it first when it does not
  // exist. `name` is one key name: empty or holding a backslash, it is refused.
  virtual std::unique_ptr<RegistryKey> CreateSubKey(const std::string& name) = 0;
};

// Keys are named by paths below the root ("\Software\X", a separator at either end
// being optional), compare without regard to letter case, and are made only by
// RegistryKey::CreateSubKey.
//
// Windows: the registry API; every change is made at once. POSIX: one file per root
// key in the registry folder <application data>/pennrove/registry/
// ("HKEY_CURRENT_USER.reg", "HKEY_CLASSES_ROOT.reg", "HKEY_LOCAL_MACHINE.reg") in the text format of a
// registry export, read once when a key of its root is first opened; changes stay in memory until Save
// replaces each changed file atomically. A store it cannot read is "Malformed registry file <path>, line <n>:
// ..." or "Cannot read the registry file <path>: <reason>"; one it cannot write is "Cannot write the registry
// file <path>: <reason>".
class Registry {
 public:
  virtual ~Registry() = default;

  // The key, or nothing when it does not exist. A path with an empty key name in it
  // (two separators in a row anywhere, as in Software\\X or X\\) names no key. An
  // open key lives on its own, but its changes last only through its registry's Save.
  virtual std::unique_ptr<RegistryKey> Open(RegistryRoot root, const std::string& path) = 0;

  // Makes every change so far lasting. Throws when that fails; what was saved before
  // stays as it was.
  virtual void Save() = 0;
};

// The registry of the user this program runs as.
std::unique_ptr<Registry> OpenUserRegistry();

// The names of the keys along `path` (\Software\X\ gives {"Software", "X"}; an empty
// path and \ give none: the root); nothing when a name along it is empty.
std::optional<std::vector<std::string>> KeyPathNames(const std::string& path);

// "HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER" or "HKEY_LOCAL_MACHINE".
const char* RootName(RegistryRoot root);

}  // namespace platform
