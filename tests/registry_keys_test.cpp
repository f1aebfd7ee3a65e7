// The registry accessor's operations on keys and value types, on the build's own
// registry: the POSIX store or the Windows registry.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

#include "platform/ascii.h"
#include "platform/registry.h"
#include "support/registry_sandbox.h"

namespace {

using platform::Registry;
using platform::RegistryValueType;

std::vector<std::string> Sorted(std::vector<std::string> names) {
  // The names are brought to one letter case before sorting, because the order would otherwise
  // depend on it. Repeats are not removed, so a child listed twice still fails the comparison.
  for (std::string& name : names) name = platform::AsciiLowerCase(name);
  std::sort(names.begin(), names.end());
  return names;
}

TEST(RegistryKeys, SubKeyNamesListsTheDirectChildrenOnce) {
  RegistrySandbox sandbox;
  sandbox.MakeKey("Profiles\\0000000a");
  sandbox.MakeKey("Profiles\\B\\deeper\\deepest");
  sandbox.MakeKey("profiles\\b\\other");  // the same key B in other letter case
  sandbox.MakeKey("Profiles\\Empty");
  sandbox.MakeKey("Elsewhere\\C");
  Registry registry;
  // One Registry object has one key open at a time; each successful OpenKey below moves it to
  // another key, and SubKeyNames answers for the current one.
  ASSERT_TRUE(registry.OpenKey(sandbox.Path() + "\\Profiles"));
  EXPECT_EQ(Sorted(registry.SubKeyNames()), (std::vector<std::string>{"0000000a", "b", "empty"}));
  ASSERT_TRUE(registry.OpenKey(sandbox.Path() + "\\PROFILES\\b"));
  EXPECT_EQ(Sorted(registry.SubKeyNames()), (std::vector<std::string>{"deeper", "other"}));
  ASSERT_TRUE(registry.OpenKey(sandbox.Path() + "\\Profiles\\Empty"));
  EXPECT_TRUE(registry.SubKeyNames().empty());
  registry.CloseKey();
  // Without an open key the listing throws, which keeps that case apart from the empty list of a
  // key without children.
  EXPECT_THROW(registry.SubKeyNames(), std::runtime_error);
}

TEST(RegistryKeys, ValueTypeTellsWhatEachReadWouldRead) {
  RegistrySandbox sandbox;
  sandbox.MakeKey("Account");
  sandbox.SetTextList("Account", "List");
  Registry registry;
  // Unlike the listing of keys, asking for a type without an open key does not throw; it answers
  // as for a missing value.
  EXPECT_EQ(registry.ValueType("Text"), RegistryValueType::None) << "no key open";
  ASSERT_TRUE(registry.OpenKey(sandbox.Path() + "\\Account"));
  registry.WriteString("Text", "acme");
  registry.WriteInteger("Integer", 1);
  registry.WriteBinary("Binary", std::string("a\0\0\0", 4));
  // Other is a value that exists in a kind that no read takes, such as the text list; None is a
  // value that is absent.
  const std::vector<std::pair<std::string, RegistryValueType>> cases = {
      {"Text", RegistryValueType::Text},       {"Integer", RegistryValueType::Integer},
      {"Binary", RegistryValueType::Binary},   {"List", RegistryValueType::Other},
      {"Missing", RegistryValueType::None},    {"TEXT", RegistryValueType::Text},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(registry.ValueType(name), type) << name;
  EXPECT_THROW(registry.ReadString("List"), std::runtime_error);
}

TEST(RegistryKeys, WriteIntegerReplacesAnyValueAndReadsBack) {
  RegistrySandbox sandbox;
  sandbox.MakeKey("Setup");
  Registry registry;
  ASSERT_TRUE(registry.OpenKey(sandbox.Path() + "\\Setup"));
  // Only the first round replaces text; the later ones replace the integer of the round before.
  registry.WriteString("Toggle", "1");
  for (const std::int32_t value : {1, 0, -1, 0x7fffffff}) {
    registry.WriteInteger("Toggle", value);
    // A second accessor reads the value while the writer still has its key open, so a write must
    // be visible without closing that key.
    Registry reader;
    ASSERT_TRUE(reader.OpenKey(sandbox.Path() + "\\Setup"));
    EXPECT_EQ(reader.ValueType("Toggle"), RegistryValueType::Integer) << value;
    EXPECT_EQ(reader.ReadInteger("Toggle"), value);
  }
  registry.CloseKey();
  EXPECT_THROW(registry.WriteInteger("Toggle", 1), std::runtime_error) << "no key open";
}

TEST(RegistryKeys, OpenOrCreateKeyMakesOnlyTheLastComponent) {
  RegistrySandbox sandbox;
  sandbox.MakeKey("Outlook");
  Registry registry;

  // Outlook exists and Setup does not, so only the last part of the path has to be made.
  ASSERT_TRUE(registry.OpenOrCreateKey(sandbox.Path() + "\\Outlook\\Setup"));
  registry.WriteInteger("Toggle", 1);
  Registry reader;
  ASSERT_TRUE(reader.OpenKey(sandbox.Path() + "\\outlook\\setup"));
  EXPECT_EQ(reader.ReadInteger("Toggle"), 1);

  // An existing key opens as it is, its values kept.
  ASSERT_TRUE(registry.OpenOrCreateKey(sandbox.Path() + "\\Outlook\\SETUP\\"));
  EXPECT_EQ(registry.ReadInteger("Toggle"), 1);

  // The parent is missing too, so nothing is made and the call returns false. The Setup key that
  // was open before is no longer open either, so a later read cannot reach the wrong key.
  EXPECT_FALSE(registry.OpenOrCreateKey(sandbox.Path() + "\\Missing\\Setup"));
  EXPECT_EQ(registry.ValueType("Toggle"), RegistryValueType::None) << "no key is left open";
  EXPECT_FALSE(reader.OpenKey(sandbox.Path() + "\\Missing"));
  ASSERT_TRUE(reader.OpenKey(sandbox.Path()));
  // The listing of the top key confirms that the failed call left no "Missing" behind.
  EXPECT_EQ(Sorted(reader.SubKeyNames()), std::vector<std::string>{"outlook"});
}

}  // namespace
