// The registry accessor's contract (platform/registry.h), the same for both builds: each
// test puts keys and values in place with the platform's own means (RegistrySeed) and
// checks what the accessor reads, writes and reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "platform/ascii.h"
#include "platform/registry.h"
#include "support/registry_seed.h"

namespace {

using platform::Registry;
using platform::RegistryRoot;
using platform::RegistryValueType;
using namespace std::string_literals;

enum class Reader { Text, Integer, Binary };

// What the reader gives, as text (an integer in decimal).
std::string Read(Registry& registry, Reader reader, const std::string& name) {
  switch (reader) {
    case Reader::Text:
      return registry.ReadString(name);
    case Reader::Integer:
      return std::to_string(registry.ReadInteger(name));
    case Reader::Binary:
      break;
  }
  return registry.ReadBinary(name);
}

// The message of the failure that `action` throws; "" (and a failed test) when it throws none.
std::string Failure(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::runtime_error& failure) {
    return failure.what();
  }
  ADD_FAILURE() << "no failure";
  return {};
}

std::string Upper(std::string text) {
  for (char& c : text) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  return text;
}

class RegistryContract : public testing::Test {
 protected:
  // The key's full name as failures give it: the root's name, then the path.
  std::string KeyName(const std::string& key, RegistryRoot root = RegistryRoot::CurrentUser) const {
    return (root == RegistryRoot::ClassesRoot ? "HKEY_CLASSES_ROOT"s : "HKEY_CURRENT_USER"s) +
           seed_.Path(key, root);
  }

  RegistrySeed seed_;
  Registry registry_;
};

TEST_F(RegistryContract, ReadsEveryKindAsTheRegistryHoldsIt) {
  struct Case {
    std::string name;
    SeedValue stored;
    Reader reader;
    std::string expected;
  };
  const Case cases[] = {
      {"NewSignature", SeedValue::Text("acme"), Reader::Text, "acme"},
      {"", SeedValue::Text("Outlook.Application.16"), Reader::Text, "Outlook.Application.16"},
      {"Empty", SeedValue::Text(""), Reader::Text, ""},
      {"Path", SeedValue::Text("C:\\Signatures\\ say \"hi\""), Reader::Text, "C:\\Signatures\\ say \"hi\""},
      {"Expanding", SeedValue::ExpandableText("%APPDATA%\\Microsoft"), Reader::Text, "%APPDATA%\\Microsoft"},
      {"MAPI Provider", SeedValue::Integer(5), Reader::Integer, "5"},
      {"Negative", SeedValue::Integer(0xFFFFFFFF), Reader::Integer, "-1"},
      {"New Signature", SeedValue::Binary("a\0c\0m\0e\0\0\0"s), Reader::Binary, "a\0c\0m\0e\0\0\0"s},
      {"No Bytes", SeedValue::Binary(""), Reader::Binary, ""},
  };
  for (const Case& c : cases) seed_.Set("Profile", c.name, c.stored);
  ASSERT_TRUE(registry_.OpenKey(seed_.Path("Profile")));
  for (const Case& c : cases) {
    SCOPED_TRACE("value \"" + c.name + "\"");
    EXPECT_TRUE(registry_.ValueExists(c.name));
    EXPECT_EQ(Read(registry_, c.reader, c.name), c.expected);
    EXPECT_EQ(Read(registry_, c.reader, Upper(c.name)), c.expected) << "names ignore letter case";
  }
  EXPECT_FALSE(registry_.ValueExists("Missing"));
}

TEST_F(RegistryContract, MissingValueOrOtherKindFailsNamingValueAndKey) {
  seed_.Set("Profile", "Text", SeedValue::Text("5"));
  seed_.Set("Profile", "Number", SeedValue::Integer(5));
  seed_.Set("Profile", "Blob", SeedValue::Binary("abcd"));
  seed_.Set("Profile", "Expanding", SeedValue::ExpandableText("%x%"));
  ASSERT_TRUE(registry_.OpenKey(seed_.Path("Profile")));
  const std::string key = KeyName("Profile");
  const std::tuple<std::string, Reader, std::string> cases[] = {
      {"Text", Reader::Integer, "Registry value \"Text\" in " + key + " is not a 32-bit integer"},
      {"Text", Reader::Binary, "Registry value \"Text\" in " + key + " is not binary"},
      {"Number", Reader::Text, "Registry value \"Number\" in " + key + " is not text"},
      {"Blob", Reader::Text, "Registry value \"Blob\" in " + key + " is not text"},
      {"Blob", Reader::Integer, "Registry value \"Blob\" in " + key + " is not a 32-bit integer"},
      {"Expanding", Reader::Binary, "Registry value \"Expanding\" in " + key + " is not binary"},
      {"Missing", Reader::Text, "Registry value \"Missing\" does not exist in " + key},
      {"Missing", Reader::Integer, "Registry value \"Missing\" does not exist in " + key},
      {"Missing", Reader::Binary, "Registry value \"Missing\" does not exist in " + key},
      {"", Reader::Text, "Registry value (default) does not exist in " + key},
  };
  for (const auto& [name, reader, message] : cases) {
    EXPECT_EQ(Failure([&, &name = name, reader = reader] { Read(registry_, reader, name); }), message);
  }
}

TEST_F(RegistryContract, WithoutAnOpenKeyNoValueExistsAndEveryAccessFails) {
  seed_.Set("Profile", "Kept", SeedValue::Text("untouched"));
  const std::string path = seed_.Path("Profile");
  const std::pair<const char*, std::function<void(Registry&)>> ways[] = {
      {"never opened", [](Registry&) {}},
      {"closed",
       [&](Registry& registry) {
         ASSERT_TRUE(registry.OpenKey(path));
         registry.CloseKey();
       }},
      {"failed open",
       [&](Registry& registry) {
         ASSERT_TRUE(registry.OpenKey(path));
         EXPECT_FALSE(registry.OpenKey(seed_.Path("Missing")));
       }},
      {"root set",
       [&](Registry& registry) {
         ASSERT_TRUE(registry.OpenKey(path));
         registry.SetRoot(RegistryRoot::CurrentUser);
       }},
  };
  const std::string noKey = "No registry key is open for the value \"Kept\"";
  for (const auto& [what, leaveNoKeyOpen] : ways) {
    SCOPED_TRACE(what);
    Registry registry;
    leaveNoKeyOpen(registry);
    EXPECT_FALSE(registry.ValueExists("Kept"));
    EXPECT_EQ(Failure([&] { registry.ReadString("Kept"); }), noKey);
    EXPECT_EQ(Failure([&] { registry.ReadInteger("Kept"); }), noKey);
    EXPECT_EQ(Failure([&] { registry.ReadBinary("Kept"); }), noKey);
    EXPECT_EQ(Failure([&] { registry.WriteString("Kept", "x"); }), noKey);
    EXPECT_EQ(Failure([&] { registry.WriteBinary("Kept", "x"); }), noKey);
    EXPECT_EQ(Failure([&] { registry.DeleteValue("Kept"); }), noKey);
    EXPECT_EQ(Failure([&] { registry.ReadString(""); }), "No registry key is open for the value (default)");
  }
  EXPECT_EQ(seed_.Get("Profile", "Kept"), SeedValue::Text("untouched"));
}

TEST_F(RegistryContract, KeysAreOpenedNeverCreated) {
  EXPECT_FALSE(registry_.OpenKey(seed_.Path(""))) << "nothing seeded yet";
  seed_.Set("Profile\\Account", "Email", SeedValue::Text("jdoe@corp.example"));
  EXPECT_FALSE(registry_.OpenKey(seed_.Path("Missing\\Deeper")));
  EXPECT_FALSE(seed_.KeyExists("Missing"));
  EXPECT_FALSE(registry_.OpenKey(seed_.Path("Prof"))) << "the start of a name names no key";
  EXPECT_TRUE(registry_.OpenKey(seed_.Path("Profile"))) << "a key that holds only keys";
  EXPECT_FALSE(registry_.ValueExists("Email"));
  ASSERT_TRUE(registry_.OpenKey(Upper(seed_.Path("Profile\\Account")) + "\\"))
      << "letter case and end separator";
  EXPECT_EQ(registry_.ReadString("email"), "jdoe@corp.example");
}

TEST_F(RegistryContract, WritesReplaceValuesOfAnyKindAndKeepTheRest) {
  seed_.Set("Profile", "Kept", SeedValue::Text("untouched"));
  seed_.Set("Profile", "MAPI Provider", SeedValue::Integer(5));
  seed_.Set("Profile", "Reply-Forward", SeedValue::Text("old"));
  ASSERT_TRUE(registry_.OpenKey(seed_.Path("Profile")));
  const std::string signatureName = "a\0c\0m\0e\0\0\0"s;
  registry_.WriteBinary("New Signature", signatureName);
  registry_.WriteBinary("No Bytes", "");
  registry_.WriteString("NewSignature", "acme");
  registry_.WriteString("", "default text");
  registry_.WriteString("Reply-Forward", "");
  registry_.WriteString("MAPI Provider", "text now");
  EXPECT_EQ(registry_.ReadString("NewSignature"), "acme") << "the writer reads its own writes";

  const std::pair<std::string, SeedValue> expected[] = {
      {"Kept", SeedValue::Text("untouched")},
      {"New Signature", SeedValue::Binary(signatureName)},
      {"No Bytes", SeedValue::Binary("")},
      {"NewSignature", SeedValue::Text("acme")},
      {"", SeedValue::Text("default text")},
      {"Reply-Forward", SeedValue::Text("")},
      {"MAPI Provider", SeedValue::Text("text now")},
  };
  Registry again;
  ASSERT_TRUE(again.OpenKey(seed_.Path("Profile")));
  for (const auto& [name, value] : expected) {
    SCOPED_TRACE("value \"" + name + "\"");
    EXPECT_EQ(seed_.Get("Profile", name), value);
    EXPECT_EQ(value.kind == SeedKind::Binary ? again.ReadBinary(name) : again.ReadString(name), value.data);
  }
}

TEST_F(RegistryContract, WritesGoIntoAKeyThatHoldsOnlyKeys) {
  seed_.CreateKey("Profile\\Account");
  ASSERT_TRUE(registry_.OpenKey(seed_.Path("Profile")));
  registry_.WriteString("NewSignature", "acme");
  EXPECT_EQ(seed_.Get("Profile", "NewSignature"), SeedValue::Text("acme"));
  EXPECT_TRUE(seed_.KeyExists("Profile\\Account"));
}

TEST_F(RegistryContract, DeletesValuesAndTellsAMissingOne) {
  seed_.Set("Settings", "Reply-Forward", SeedValue::Text("acme"));
  seed_.Set("Settings", "Kept", SeedValue::Text("untouched"));
  ASSERT_TRUE(registry_.OpenKey(seed_.Path("Settings")));
  EXPECT_TRUE(registry_.DeleteValue("reply-forward"));
  EXPECT_EQ(seed_.Get("Settings", "Reply-Forward"), std::nullopt);
  EXPECT_FALSE(registry_.ValueExists("Reply-Forward"));
  EXPECT_FALSE(registry_.DeleteValue("Reply-Forward"));
  EXPECT_EQ(seed_.Get("Settings", "Kept"), SeedValue::Text("untouched"));
}

TEST_F(RegistryContract, ChangesToAKeyDeletedSinceItWasOpenedFailAndCreateNothing) {
  seed_.Set("Profile", "Kept", SeedValue::Text("untouched"));
  ASSERT_TRUE(registry_.OpenKey(seed_.Path("Profile")));
  seed_.DeleteKey("Profile");
  const std::pair<std::string, std::function<void()>> changes[] = {
      {"Cannot write the registry value \"NewSignature\" in ",
       [&] { registry_.WriteString("NewSignature", "x"); }},
      {"Cannot write the registry value \"New Signature\" in ",
       [&] { registry_.WriteBinary("New Signature", "x"); }},
      {"Cannot delete the registry value \"Kept\" in ", [&] { registry_.DeleteValue("Kept"); }},
  };
  for (const auto& [start, change] : changes) {
    const std::string message = Failure(change);
    const std::string expected = start + KeyName("Profile") + ": ";
    EXPECT_TRUE(message.starts_with(expected)) << message;
    EXPECT_GT(message.size(), expected.size()) << "a reason follows: " << message;
  }
  EXPECT_FALSE(seed_.KeyExists("Profile"));
}

TEST_F(RegistryContract, EachRootHasKeysOfItsOwn) {
  seed_.Set("Outlook.Application\\CurVer", "", SeedValue::Text("Outlook.Application.16"),
            RegistryRoot::ClassesRoot);
  seed_.Set("Profile", "Kept", SeedValue::Text("untouched"));
  const std::string classesKey = seed_.Path("Outlook.Application\\CurVer", RegistryRoot::ClassesRoot);
  EXPECT_FALSE(registry_.OpenKey(classesKey)) << "the current user's root comes first";

  registry_.SetRoot(RegistryRoot::ClassesRoot);
  ASSERT_TRUE(registry_.OpenKey(classesKey));
  EXPECT_EQ(registry_.ReadString(""), "Outlook.Application.16");
  EXPECT_EQ(Failure([&] { registry_.ReadString("Missing"); }),
            "Registry value \"Missing\" does not exist in " +
                KeyName("Outlook.Application\\CurVer", RegistryRoot::ClassesRoot));
  EXPECT_FALSE(registry_.OpenKey(seed_.Path("Profile")));

  registry_.SetRoot(RegistryRoot::CurrentUser);
  EXPECT_FALSE(registry_.OpenKey(classesKey));
  ASSERT_TRUE(registry_.OpenKey(seed_.Path("Profile")));
  EXPECT_EQ(registry_.ReadString("Kept"), "untouched");
}

// Key names lower-cased and sorted: listings come in no particular order, and keys
// compare without regard to letter case.
std::vector<std::string> Sorted(std::vector<std::string> names) {
  for (std::string& name : names) name = platform::AsciiLowerCase(name);
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(RegistryContract, SubKeyNamesListsTheDirectChildrenOnce) {
  seed_.CreateKey("Profiles\\0000000a");
  seed_.CreateKey("Profiles\\B\\deeper\\deepest");
  seed_.CreateKey("profiles\\b\\other");  // the same key B in other letter case
  seed_.CreateKey("Profiles\\Empty");
  seed_.CreateKey("Elsewhere\\C");
  ASSERT_TRUE(registry_.OpenKey(seed_.Path("Profiles")));
  EXPECT_EQ(Sorted(registry_.SubKeyNames()), (std::vector<std::string>{"0000000a", "b", "empty"}));
  ASSERT_TRUE(registry_.OpenKey(seed_.Path("PROFILES\\b")));
  EXPECT_EQ(Sorted(registry_.SubKeyNames()), (std::vector<std::string>{"deeper", "other"}));
  ASSERT_TRUE(registry_.OpenKey(seed_.Path("Profiles\\Empty")));
  EXPECT_TRUE(registry_.SubKeyNames().empty());
  registry_.CloseKey();
  EXPECT_THROW(registry_.SubKeyNames(), std::runtime_error);
}

TEST_F(RegistryContract, ValueTypeTellsWhatEachReadWouldRead) {
  seed_.Set("Account", "List", SeedValue::TextList(std::string("a\0b\0", 4)));
  EXPECT_EQ(registry_.ValueType("Text"), RegistryValueType::None) << "no key open";
  ASSERT_TRUE(registry_.OpenKey(seed_.Path("Account")));
  registry_.WriteString("Text", "acme");
  registry_.WriteInteger("Integer", 1);
  registry_.WriteBinary("Binary", std::string("a\0\0\0", 4));
  const std::vector<std::pair<std::string, RegistryValueType>> cases = {
      {"Text", RegistryValueType::Text},     {"Integer", RegistryValueType::Integer},
      {"Binary", RegistryValueType::Binary}, {"List", RegistryValueType::Other},
      {"Missing", RegistryValueType::None},  {"TEXT", RegistryValueType::Text},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(registry_.ValueType(name), type) << name;
  EXPECT_THROW(registry_.ReadString("List"), std::runtime_error);
}

TEST_F(RegistryContract, WriteIntegerReplacesAnyValueAndReadsBack) {
  seed_.CreateKey("Setup");
  ASSERT_TRUE(registry_.OpenKey(seed_.Path("Setup")));
  registry_.WriteString("Toggle", "1");
  for (const std::int32_t value : {1, 0, -1, 0x7fffffff}) {
    registry_.WriteInteger("Toggle", value);
    Registry reader;
    ASSERT_TRUE(reader.OpenKey(seed_.Path("Setup")));
    EXPECT_EQ(reader.ValueType("Toggle"), RegistryValueType::Integer) << value;
    EXPECT_EQ(reader.ReadInteger("Toggle"), value);
  }
  registry_.CloseKey();
  EXPECT_THROW(registry_.WriteInteger("Toggle", 1), std::runtime_error) << "no key open";
}

TEST_F(RegistryContract, OpenOrCreateKeyMakesOnlyTheLastComponent) {
  seed_.CreateKey("Outlook");

  ASSERT_TRUE(registry_.OpenOrCreateKey(seed_.Path("Outlook\\Setup")));
  registry_.WriteInteger("Toggle", 1);
  Registry reader;
  ASSERT_TRUE(reader.OpenKey(seed_.Path("outlook\\setup")));
  EXPECT_EQ(reader.ReadInteger("Toggle"), 1);

  // An existing key opens as it is, its values kept.
  ASSERT_TRUE(registry_.OpenOrCreateKey(seed_.Path("Outlook\\SETUP\\")));
  EXPECT_EQ(registry_.ReadInteger("Toggle"), 1);

  EXPECT_FALSE(registry_.OpenOrCreateKey(seed_.Path("Missing\\Setup")));
  EXPECT_EQ(registry_.ValueType("Toggle"), RegistryValueType::None) << "no key is left open";
  EXPECT_FALSE(reader.OpenKey(seed_.Path("Missing")));
  ASSERT_TRUE(reader.OpenKey(seed_.Path("")));
  EXPECT_EQ(Sorted(reader.SubKeyNames()), std::vector<std::string>{"outlook"});
}

}  // namespace
