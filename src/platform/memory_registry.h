// A registry held in memory: a tree of keys per root, each with its values. It is the
// working copy of the POSIX store (read once from the store files, written back once)
// and the registry the tests of the mail-client logic run on in every build.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry.h"

namespace platform {

enum class RegValueKind { Text, Dword, Hex };

// One value as a registry export writes it.
struct RegValue {
  std::string name;  // "" is the default value ("@")
  RegValueKind kind = RegValueKind::Text;
  std::string text;           // Text: the text
  std::uint32_t number = 0;   // Dword
  std::uint32_t hexType = 3;  // Hex: the registry type, 3 (binary) written as "hex:"
  std::string bytes;          // Hex: the data

  bool operator==(const RegValue&) const = default;
};

// One key with its values, named by its full path, the root's name first.
struct RegKey {
  std::string path;
  std::vector<RegValue> values;

  bool operator==(const RegKey&) const = default;
};

// Whether two key names, key paths or value names are equal without regard to letter case.
bool SameRegName(std::string_view a, std::string_view b);

class MemoryRegistry final : public Registry {
 public:
  MemoryRegistry();
  ~MemoryRegistry() override;
  MemoryRegistry(const MemoryRegistry&) = delete;
  MemoryRegistry& operator=(const MemoryRegistry&) = delete;

  std::unique_ptr<RegistryKey> Open(RegistryRoot root, const std::string& path) override;

  // Nothing to make lasting: marks every root as unchanged.
  void Save() override;

  // Puts the key `key.path` ("HKEY_CURRENT_USER\A\B": the root's name, then key names
  // none of which is empty) in place with its values, and the keys above it. A key
  // put twice is one key; a value named twice keeps the last data. Throws
  // std::invalid_argument for a path that does not lie in `root`.
  void Put(RegistryRoot root, RegKey key);

  // Puts the key `path` in place as Put does, with no values, and returns its entry,
  // whose values the caller may set (keeping each name once). The entry stays owned
  // by the registry, valid as long as it is.
  RegKey& PutKey(RegistryRoot root, std::string_view path);

  // The keys of `root` that have an entry of their own (put in, made, or given a
  // value), with their values: first those put in, in their order, then the others in
  // the order they came to be. A key that only lies above others has no entry.
  // The keys stay owned by the registry, valid until it is changed or destroyed.
  std::vector<const RegKey*> Keys(RegistryRoot root) const;

  // Whether a key of `root` was made or a value of it written or deleted since the
  // registry was filled or last saved.
  bool Changed(RegistryRoot root) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace platform
