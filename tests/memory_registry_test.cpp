// The registry held in memory: how keys put in from a store merge and come out again
// for saving, and what counts as a change (what every registry must do is in
// registry_contract_test.cpp).
#include "platform/memory_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/memory_registry_seed.h"

namespace {

using platform::MemoryRegistry;
using platform::RegistryRoot;
using platform::RegKey;

std::vector<std::string> Paths(const MemoryRegistry& registry,
                               RegistryRoot root = RegistryRoot::CurrentUser) {
  std::vector<std::string> paths;
  for (const RegKey* key : registry.Keys(root)) paths.push_back(key->path);
  return paths;
}

// Keys of one parent come one after another in a store, then others, in any letter
// case: each key is one key wherever and however it is named again.
TEST(MemoryRegistry, KeysPutInMergeWhateverTheirOrderAndLetterCase) {
  MemoryRegistry registry;
  const std::vector<RegKey> store = {
      {"HKEY_CURRENT_USER\\A\\B\\C", {seed::Text("x", "1")}},
      {"HKEY_CURRENT_USER\\A\\B\\D", {}},
      {"HKEY_CURRENT_USER\\A\\X\\Y", {}},
      {"hkey_current_user\\a\\b\\E", {}},
      {"HKEY_CURRENT_USER\\A\\B\\c", {seed::Text("X", "2"), seed::Dword("y", 3)}},
      {"HKEY_CURRENT_USER\\A\\B", {}},
      {"HKEY_CURRENT_USER", {seed::Text("", "root")}},
  };
  for (const RegKey& key : store) registry.Put(RegistryRoot::CurrentUser, key);
  EXPECT_EQ(Paths(registry),
            (std::vector<std::string>{"HKEY_CURRENT_USER\\A\\B\\C", "HKEY_CURRENT_USER\\A\\B\\D",
                                      "HKEY_CURRENT_USER\\A\\X\\Y", "HKEY_CURRENT_USER\\A\\B\\E",
                                      "HKEY_CURRENT_USER\\A\\B", "HKEY_CURRENT_USER"}));
  EXPECT_EQ(seed::Flatten(registry, RegistryRoot::CurrentUser),
            (std::map<std::string, std::string>{
                {"HKEY_CURRENT_USER", "exists"},
                {"HKEY_CURRENT_USER|", "text:root"},
                {"HKEY_CURRENT_USER\\A\\B", "exists"},
                {"HKEY_CURRENT_USER\\A\\B\\C", "exists"},
                {"HKEY_CURRENT_USER\\A\\B\\C|X", "text:2"},  // the last name and data
                {"HKEY_CURRENT_USER\\A\\B\\C|y", "dword:3"},
                {"HKEY_CURRENT_USER\\A\\B\\D", "exists"},
                {"HKEY_CURRENT_USER\\A\\B\\E", "exists"},
                {"HKEY_CURRENT_USER\\A\\X\\Y", "exists"}}));
  EXPECT_FALSE(registry.Changed(RegistryRoot::CurrentUser)) << "filling is no change";
  const auto b = registry.Open(RegistryRoot::CurrentUser, "\\a\\b");
  ASSERT_NE(b, nullptr);
  std::vector<std::string> names = b->SubKeyNames();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"C", "D", "E"}));
}

// Opens one after another below one parent, as a run opens the accounts of a profile,
// find each key, and nothing where a name is empty or missing.
TEST(MemoryRegistry, OpensInARowBelowOneParentFindEachKeyOnly) {
  MemoryRegistry registry;
  for (const char* path :
       {"HKEY_CURRENT_USER\\A\\B\\C", "HKEY_CURRENT_USER\\A\\B\\D", "HKEY_CURRENT_USER\\X\\B\\E"})
    registry.Put(RegistryRoot::CurrentUser, RegKey{path, {}});
  const std::pair<std::string, std::string> opens[] = {
      {"\\A\\B\\C", "HKEY_CURRENT_USER\\A\\B\\C"},
      {"\\A\\B\\d", "HKEY_CURRENT_USER\\A\\B\\D"},
      {"\\A\\B\\E", ""},
      {"\\A\\B\\\\", ""},
      {"\\A\\B\\\\C", ""},
      {"\\A\\B\\", "HKEY_CURRENT_USER\\A\\B"},
      {"\\X\\B\\E", "HKEY_CURRENT_USER\\X\\B\\E"},
      {"\\X\\B\\C", ""},
      {"\\A\\B\\D", "HKEY_CURRENT_USER\\A\\B\\D"},
      {"\\", "HKEY_CURRENT_USER"},
  };
  for (const auto& [path, name] : opens) {
    const auto key = registry.Open(RegistryRoot::CurrentUser, path);
    EXPECT_EQ(key ? key->Name() : "", name) << path;
  }
}

// A profile of thousands of accounts: each key, found by a name that views its own
// path, stays found and named as first given while its siblings keep coming (put in,
// then made), whatever the letter case it is asked for in.
TEST(MemoryRegistry, ManySiblingsStayFoundByTheirNames) {
  MemoryRegistry registry;
  constexpr int kPut = 3000, kMade = 1000;
  const auto name = [](int i) { return "Account" + std::to_string(i); };
  for (int i = 0; i < kPut; ++i)
    registry.Put(RegistryRoot::CurrentUser,
                 RegKey{"HKEY_CURRENT_USER\\P\\" + name(i), {seed::Dword("n", i)}});
  const auto parent = registry.Open(RegistryRoot::CurrentUser, "P");
  ASSERT_NE(parent, nullptr);
  for (int i = kPut; i < kPut + kMade; ++i) parent->CreateSubKey(name(i))->WriteInteger("n", i);
  EXPECT_EQ(parent->CreateSubKey("ACCOUNT7")->ReadInteger("n"), 7) << "an existing key is opened";
  std::vector<std::string> names = parent->SubKeyNames();
  std::vector<std::string> expected;
  for (int i = 0; i < kPut + kMade; ++i) expected.push_back(name(i));
  std::sort(names.begin(), names.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names, expected);
  for (int i = 0; i < kPut + kMade; ++i) {
    const auto key = registry.Open(RegistryRoot::CurrentUser, "p\\ACCOUNT" + std::to_string(i));
    ASSERT_NE(key, nullptr) << i;
    EXPECT_EQ(key->Name(), "HKEY_CURRENT_USER\\P\\" + name(i));
    EXPECT_EQ(key->ReadInteger("N"), i);
  }
  EXPECT_EQ(Paths(registry).size(), static_cast<std::size_t>(kPut + kMade));
}

// Subkeys come as Windows lists them, sorted by their names with the letters upper-cased
// (so "_x", after "Z" in that order, comes after "b"), whatever order they were put in.
TEST(MemoryRegistry, SubKeysComeSortedAsWindowsListsThem) {
  MemoryRegistry registry;
  for (const char* name : {"b", "_x", "a", "C", "0001", "A_"})
    registry.Put(RegistryRoot::CurrentUser, RegKey{std::string("HKEY_CURRENT_USER\\P\\") + name, {}});
  const auto parent = registry.Open(RegistryRoot::CurrentUser, "P");
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(parent->SubKeyNames(), (std::vector<std::string>{"0001", "a", "A_", "b", "C", "_x"}));
}

TEST(MemoryRegistry, PutRefusesKeysOutsideItsRootOrWithAnEmptyName) {
  MemoryRegistry registry;
  for (const std::string path : {"HKEY_CLASSES_ROOT\\A", "HKEY_CURRENT_USERS\\A", "HKEY_CURRENT_USER\\",
                                 "HKEY_CURRENT_USER\\\\", "HKEY_CURRENT_USER\\A\\\\B", "Software\\A"}) {
    EXPECT_THROW(registry.Put(RegistryRoot::CurrentUser, RegKey{path, {}}), std::invalid_argument) << path;
  }
  EXPECT_TRUE(Paths(registry).empty());
}

// A made key and every written or deleted value is a change of its root alone, until
// the registry is saved; deleting nothing, or opening a key that exists, is none.
TEST(MemoryRegistry, ChangesAreCountedPerRootUntilSaved) {
  MemoryRegistry registry;
  registry.Put(RegistryRoot::CurrentUser, {"HKEY_CURRENT_USER\\A", {seed::Text("x", "1")}});
  registry.Put(RegistryRoot::ClassesRoot, {"HKEY_CLASSES_ROOT\\A", {}});
  const auto key = registry.Open(RegistryRoot::CurrentUser, "A");
  ASSERT_NE(key, nullptr);
  const std::pair<const char*, std::function<void()>> steps[] = {
      {"a value written", [&] { key->WriteString("x", "2"); }},
      {"a value deleted", [&] { key->DeleteValue("x"); }},
      {"a key made", [&] { key->CreateSubKey("B"); }},
  };
  for (const auto& [what, step] : steps) {
    key->DeleteValue("missing");
    key->CreateSubKey("Existing");
    registry.Save();
    ASSERT_FALSE(registry.Changed(RegistryRoot::CurrentUser)) << what;
    step();
    EXPECT_TRUE(registry.Changed(RegistryRoot::CurrentUser)) << what;
    EXPECT_FALSE(registry.Changed(RegistryRoot::ClassesRoot)) << what;
  }
}

}  // namespace
