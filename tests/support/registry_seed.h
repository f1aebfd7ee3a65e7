// Keys and values put in place for one test, by each platform's own means, in the
// registry that platform::Registry works on; everything seeded goes again afterwards.
//
// POSIX: the registry store of a throwaway application-data folder (XDG_DATA_HOME
// names it for the seed's life), written and read as registry-export files. Windows:
// the registry API, below a scratch key of each root ("Software\pennrove-test\<random>"
// in HKEY_CURRENT_USER, "pennrove-test-<random>" in HKEY_CLASSES_ROOT).
//
// Keys are named relative to the scratch key of their root: "A\B", "" for the scratch
// key itself. Setting a value creates its key and the keys above it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/registry.h"

enum class SeedKind { Text, ExpandableText, Integer, Binary, TextList };

// A value as the registry holds it: its kind and data (the text, without a terminator,
// for both kinds of text; each text followed by a zero byte for a list of texts; the
// bytes of binary data) or number. A list of texts can be set but not read back: the
// registry reads no such value, so the tests only need it to be there.
struct SeedValue {
  SeedKind kind = SeedKind::Text;
  std::string data;
  std::uint32_t number = 0;

  static SeedValue Text(std::string text) { return {SeedKind::Text, std::move(text), 0}; }
  static SeedValue ExpandableText(std::string text) { return {SeedKind::ExpandableText, std::move(text), 0}; }
  static SeedValue Integer(std::uint32_t number) { return {SeedKind::Integer, {}, number}; }
  static SeedValue Binary(std::string bytes) { return {SeedKind::Binary, std::move(bytes), 0}; }
  static SeedValue TextList(std::string texts) { return {SeedKind::TextList, std::move(texts), 0}; }
  bool operator==(const SeedValue&) const = default;
};

class RegistrySeed {
 public:
  using Root = platform::RegistryRoot;

  RegistrySeed();
  ~RegistrySeed();
  RegistrySeed(const RegistrySeed&) = delete;
  RegistrySeed& operator=(const RegistrySeed&) = delete;

  // The key's path as Registry::Open takes it: "\<scratch key>\<key>".
  std::string Path(const std::string& key, Root root = Root::CurrentUser) const;

  void CreateKey(const std::string& key, Root root = Root::CurrentUser);
  void Set(const std::string& key, const std::string& name, const SeedValue& value,
           Root root = Root::CurrentUser);
  // Deletes the key with everything below it.
  void DeleteKey(const std::string& key, Root root = Root::CurrentUser);

  bool KeyExists(const std::string& key, Root root = Root::CurrentUser) const;
  // The value as the registry now holds it; nothing when the key or the value is missing.
  std::optional<SeedValue> Get(const std::string& key, const std::string& name,
                               Root root = Root::CurrentUser) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
