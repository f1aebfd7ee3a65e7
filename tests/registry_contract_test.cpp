// The registry's contract (platform/registry.h), the same for both builds: each test
// puts keys and values in place with the platform's own means (RegistrySeed), then
// opens them through a registry as a run makes it, and checks what its keys read,
// write and report.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "platform/registry.h"
#include "support/registry_seed.h"
#include "text/ascii.h"

namespace {

using platform::Registry;
using platform::RegistryKey;
using platform::RegistryRoot;
using platform::RegistryValueType;
using namespace std::string_literals;

enum class Reader { Text, Integer, Binary };

// What the reader gives, as text (an integer in decimal).
std::string Read(const RegistryKey& key, Reader reader, const std::string& name) {
  switch (reader) {
    case Reader::Text:
      return key.ReadString(name);
    case Reader::Integer:
      return std::to_string(key.ReadInteger(name));
    case Reader::Binary:
      break;
  }
  return key.ReadBinary(name);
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

  // The seeded key, opened through a registry of its own made now, as a run makes it
  // after the seeding; the test fails when it does not open.
  std::unique_ptr<RegistryKey> Open(const std::string& key, RegistryRoot root = RegistryRoot::CurrentUser) {
    registry_ = platform::OpenUserRegistry();
    std::unique_ptr<RegistryKey> open = registry_->Open(root, seed_.Path(key, root));
    EXPECT_NE(open, nullptr) << key;
    return open;
  }

  RegistrySeed seed_;
  std::unique_ptr<Registry> registry_;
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
      {"Polish", SeedValue::Text("Zażółć gęślą jaźń"), Reader::Text, "Zażółć gęślą jaźń"},
      {"MAPI Provider", SeedValue::Integer(5), Reader::Integer, "5"},
      {"Negative", SeedValue::Integer(0xFFFFFFFF), Reader::Integer, "-1"},
      {"New Signature", SeedValue::Binary("a\0c\0m\0e\0\0\0"s), Reader::Binary, "a\0c\0m\0e\0\0\0"s},
      {"No Bytes", SeedValue::Binary(""), Reader::Binary, ""},
  };
  for (const Case& c : cases) seed_.Set("Profile", c.name, c.stored);
  const auto key = Open("Profile");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->Name(), KeyName("Profile"));
  for (const Case& c : cases) {
    SCOPED_TRACE("value \"" + c.name + "\"");
    EXPECT_TRUE(key->ValueExists(c.name));
    EXPECT_EQ(Read(*key, c.reader, c.name), c.expected);
    EXPECT_EQ(Read(*key, c.reader, Upper(c.name)), c.expected) << "names ignore letter case";
  }
  EXPECT_FALSE(key->ValueExists("Missing"));
}

TEST_F(RegistryContract, MissingValueOrOtherKindFailsNamingValueAndKey) {
  seed_.Set("Profile", "Text", SeedValue::Text("5"));
  seed_.Set("Profile", "Number", SeedValue::Integer(5));
  seed_.Set("Profile", "Blob", SeedValue::Binary("abcd"));
  seed_.Set("Profile", "Expanding", SeedValue::ExpandableText("%x%"));
  const auto key = Open("Profile");
  ASSERT_NE(key, nullptr);
  const std::string name = KeyName("Profile");
  const std::tuple<std::string, Reader, std::string> cases[] = {
      {"Text", Reader::Integer, "Registry value \"Text\" in " + name + " is not a 32-bit integer"},
      {"Text", Reader::Binary, "Registry value \"Text\" in " + name + " is not binary"},
      {"Number", Reader::Text, "Registry value \"Number\" in " + name + " is not text"},
      {"Blob", Reader::Text, "Registry value \"Blob\" in " + name + " is not text"},
      {"Blob", Reader::Integer, "Registry value \"Blob\" in " + name + " is not a 32-bit integer"},
      {"Expanding", Reader::Binary, "Registry value \"Expanding\" in " + name + " is not binary"},
      {"Missing", Reader::Text, "Registry value \"Missing\" does not exist in " + name},
      {"Missing", Reader::Integer, "Registry value \"Missing\" does not exist in " + name},
      {"Missing", Reader::Binary, "Registry value \"Missing\" does not exist in " + name},
      {"", Reader::Text, "Registry value (default) does not exist in " + name},
  };
  for (const auto& [value, reader, message] : cases) {
    EXPECT_EQ(Failure([&, &value = value, reader = reader] { Read(*key, reader, value); }), message);
  }
}

TEST_F(RegistryContract, KeysAreOpenedNeverCreated) {
  registry_ = platform::OpenUserRegistry();
  EXPECT_EQ(registry_->Open(RegistryRoot::CurrentUser, seed_.Path("")), nullptr) << "nothing seeded yet";
  seed_.Set("Profile\\Account", "Email", SeedValue::Text("jdoe@corp.example"));
  registry_ = platform::OpenUserRegistry();
  const auto open = [&](const std::string& path) { return registry_->Open(RegistryRoot::CurrentUser, path); };
  EXPECT_EQ(open(seed_.Path("Missing\\Deeper")), nullptr);
  EXPECT_EQ(open(seed_.Path("Prof")), nullptr) << "the start of a name names no key";
  const auto profile = open(seed_.Path("Profile"));
  ASSERT_NE(profile, nullptr) << "a key that holds only keys";
  EXPECT_FALSE(profile->ValueExists("Email"));
  const auto account = open(Upper(seed_.Path("Profile\\Account")) + "\\");
  ASSERT_NE(account, nullptr) << "letter case and end separator";
  EXPECT_EQ(account->ReadString("email"), "jdoe@corp.example");
  registry_->Save();
  EXPECT_FALSE(seed_.KeyExists("Missing"));
}

// An empty key name anywhere in a path names no key, not the key the path would name
// without it, nor the root.
TEST_F(RegistryContract, PathsWithAnEmptyKeyNameOpenNothing) {
  seed_.Set("Profile\\Account", "Email", SeedValue::Text("jdoe@corp.example"));
  const std::string profile = seed_.Path("Profile");
  const std::string refused[] = {
      profile + "\\\\Account", profile + "\\Account\\\\", "\\" + profile, "\\\\", "\\\\\\",
  };
  registry_ = platform::OpenUserRegistry();
  for (const std::string& path : refused) {
    EXPECT_EQ(registry_->Open(RegistryRoot::CurrentUser, path), nullptr) << path;
  }
  ASSERT_NE(registry_->Open(RegistryRoot::CurrentUser, profile + "\\Account\\"), nullptr);
  const auto key = Open("Profile");
  ASSERT_NE(key, nullptr);
  for (const std::string name : {"", "A\\B", "\\"}) {
    EXPECT_EQ(Failure([&] {
                key->CreateSubKey(name);
              }).rfind("Cannot create the registry key " + KeyName("Profile"), 0),
              0u)
        << name;
  }
  registry_->Save();
  EXPECT_FALSE(seed_.KeyExists("Profile\\A"));
}

TEST_F(RegistryContract, WritesReplaceValuesOfAnyKindAndKeepTheRest) {
  seed_.Set("Profile", "Kept", SeedValue::Text("untouched"));
  seed_.Set("Profile", "MAPI Provider", SeedValue::Integer(5));
  seed_.Set("Profile", "Reply-Forward", SeedValue::Text("old"));
  const auto key = Open("Profile");
  ASSERT_NE(key, nullptr);
  const std::string signatureName = "a\0c\0m\0e\0\0\0"s;
  key->WriteBinary("New Signature", signatureName);
  key->WriteBinary("No Bytes", "");
  key->WriteString("NewSignature", "acme");
  key->WriteString("", "default text");
  key->WriteString("Reply-Forward", "");
  key->WriteString("MAPI Provider", "text now");
  key->WriteString("Cyrillic", "Иван Петров");
  EXPECT_EQ(key->ReadString("NewSignature"), "acme") << "the writer reads its own writes";
  registry_->Save();

  const std::pair<std::string, SeedValue> expected[] = {
      {"Kept", SeedValue::Text("untouched")},
      {"New Signature", SeedValue::Binary(signatureName)},
      {"No Bytes", SeedValue::Binary("")},
      {"NewSignature", SeedValue::Text("acme")},
      {"", SeedValue::Text("default text")},
      {"Reply-Forward", SeedValue::Text("")},
      {"MAPI Provider", SeedValue::Text("text now")},
      {"Cyrillic", SeedValue::Text("Иван Петров")},
  };
  const auto again = Open("Profile");
  ASSERT_NE(again, nullptr);
  for (const auto& [name, value] : expected) {
    SCOPED_TRACE("value \"" + name + "\"");
    EXPECT_EQ(seed_.Get("Profile", name), value);
    EXPECT_EQ(value.kind == SeedKind::Binary ? again->ReadBinary(name) : again->ReadString(name), value.data);
  }
}

TEST_F(RegistryContract, WritesGoIntoAKeyThatHoldsOnlyKeys) {
  seed_.CreateKey("Profile\\Account");
  const auto key = Open("Profile");
  ASSERT_NE(key, nullptr);
  key->WriteString("NewSignature", "acme");
  registry_->Save();
  EXPECT_EQ(seed_.Get("Profile", "NewSignature"), SeedValue::Text("acme"));
  EXPECT_TRUE(seed_.KeyExists("Profile\\Account"));
}

TEST_F(RegistryContract, DeletesValuesAndTellsAMissingOne) {
  seed_.Set("Settings", "Reply-Forward", SeedValue::Text("acme"));
  seed_.Set("Settings", "Kept", SeedValue::Text("untouched"));
  const auto key = Open("Settings");
  ASSERT_NE(key, nullptr);
  EXPECT_TRUE(key->DeleteValue("reply-forward"));
  EXPECT_FALSE(key->ValueExists("Reply-Forward"));
  EXPECT_FALSE(key->DeleteValue("Reply-Forward"));
  registry_->Save();
  EXPECT_EQ(seed_.Get("Settings", "Reply-Forward"), std::nullopt);
  EXPECT_EQ(seed_.Get("Settings", "Kept"), SeedValue::Text("untouched"));
}

TEST_F(RegistryContract, EachRootHasKeysOfItsOwn) {
  seed_.Set("Outlook.Application\\CurVer", "", SeedValue::Text("Outlook.Application.16"),
            RegistryRoot::ClassesRoot);
  seed_.Set("Profile", "Kept", SeedValue::Text("untouched"));
  const std::string classesKey = seed_.Path("Outlook.Application\\CurVer", RegistryRoot::ClassesRoot);
  registry_ = platform::OpenUserRegistry();
  EXPECT_EQ(registry_->Open(RegistryRoot::CurrentUser, classesKey), nullptr);
  EXPECT_EQ(registry_->Open(RegistryRoot::ClassesRoot, seed_.Path("Profile")), nullptr);

  const auto version = registry_->Open(RegistryRoot::ClassesRoot, classesKey);
  ASSERT_NE(version, nullptr);
  EXPECT_EQ(version->ReadString(""), "Outlook.Application.16");
  EXPECT_EQ(Failure([&] { version->ReadString("Missing"); }),
            "Registry value \"Missing\" does not exist in " +
                KeyName("Outlook.Application\\CurVer", RegistryRoot::ClassesRoot));
  const auto profile = registry_->Open(RegistryRoot::CurrentUser, seed_.Path("Profile"));
  ASSERT_NE(profile, nullptr);
  EXPECT_EQ(profile->ReadString("Kept"), "untouched");
}

// Key names lower-cased and sorted: listings come in no particular order, and keys
// compare without regard to letter case.
std::vector<std::string> Sorted(std::vector<std::string> names) {
  for (std::string& name : names) name = text::AsciiLowerCase(name);
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(RegistryContract, SubKeyNamesListsTheDirectChildrenOnce) {
  seed_.CreateKey("Profiles\\0000000a");
  seed_.CreateKey("Profiles\\B\\deeper\\deepest");
  seed_.CreateKey("profiles\\b\\other");  // the same key B in other letter case
  seed_.CreateKey("Profiles\\Empty");
  seed_.CreateKey("Elsewhere\\C");
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"Profiles", {"0000000a", "b", "empty"}},
      {"PROFILES\\b", {"deeper", "other"}},
      {"Profiles\\Empty", {}},
  };
  for (const auto& [path, names] : cases) {
    const auto key = Open(path);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(Sorted(key->SubKeyNames()), names) << path;
  }
}

// Every value of any type, the default one as "", and no value of a key below.
TEST_F(RegistryContract, ValueNamesListsEachValueOfTheKeyOnce) {
  seed_.Set("Policy", "PATH", SeedValue::Text("a"));
  seed_.Set("Policy", "APPLY", SeedValue::Integer(1));
  seed_.Set("Policy", "Blob", SeedValue::Binary("ab"));
  seed_.Set("Policy", "", SeedValue::Text("default"));
  seed_.Set("Policy\\Below", "Deeper", SeedValue::Text("b"));
  seed_.CreateKey("Empty");
  const auto policy = Open("Policy");
  ASSERT_NE(policy, nullptr);
  EXPECT_EQ(Sorted(policy->ValueNames()), (std::vector<std::string>{"", "apply", "blob", "path"}));
  const auto empty = Open("Empty");
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->ValueNames().empty());
}

TEST_F(RegistryContract, ValueTypeTellsWhatEachReadWouldRead) {
  seed_.Set("Account", "List", SeedValue::TextList(std::string("a\0b\0", 4)));
  const auto key = Open("Account");
  ASSERT_NE(key, nullptr);
  key->WriteString("Text", "acme");
  key->WriteInteger("Integer", 1);
  key->WriteBinary("Binary", std::string("a\0\0\0", 4));
  const std::vector<std::pair<std::string, RegistryValueType>> cases = {
      {"Text", RegistryValueType::Text},     {"Integer", RegistryValueType::Integer},
      {"Binary", RegistryValueType::Binary}, {"List", RegistryValueType::Other},
      {"Missing", RegistryValueType::None},  {"TEXT", RegistryValueType::Text},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(key->ValueType(name), type) << name;
  EXPECT_THROW(key->ReadString("List"), std::runtime_error);
}

TEST_F(RegistryContract, WriteIntegerReplacesAnyValueAndReadsBack) {
  seed_.CreateKey("Setup");
  for (const std::int32_t value : {1, 0, -1, 0x7fffffff}) {
    const auto writer = Open("Setup");
    ASSERT_NE(writer, nullptr);
    writer->WriteString("Toggle", "1");
    writer->WriteInteger("Toggle", value);
    registry_->Save();
    const auto reader = Open("Setup");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->ValueType("Toggle"), RegistryValueType::Integer) << value;
    EXPECT_EQ(reader->ReadInteger("Toggle"), value);
    EXPECT_EQ(seed_.Get("Setup", "Toggle"), SeedValue::Integer(static_cast<std::uint32_t>(value)));
  }
}

TEST_F(RegistryContract, CreateSubKeyMakesOneKeyOrOpensTheOneThere) {
  seed_.CreateKey("Outlook");
  {
    const auto outlook = Open("Outlook");
    ASSERT_NE(outlook, nullptr);
    const auto setup = outlook->CreateSubKey("Setup");
    EXPECT_EQ(setup->Name(), KeyName("Outlook\\Setup"));
    setup->WriteInteger("Toggle", 1);
    registry_->Save();
  }
  EXPECT_EQ(seed_.Get("Outlook\\Setup", "Toggle"), SeedValue::Integer(1));

  // An existing key opens as it is, its values kept.
  const auto outlook = Open("OUTLOOK");
  ASSERT_NE(outlook, nullptr);
  const auto setup = outlook->CreateSubKey("SETUP");
  EXPECT_EQ(setup->ReadInteger("Toggle"), 1);
  EXPECT_EQ(Sorted(outlook->SubKeyNames()), std::vector<std::string>{"setup"});
  const auto root = Open("");
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Sorted(root->SubKeyNames()), std::vector<std::string>{"outlook"});
}

// What a registry saved, keys made and values written through keys of keys, is there
// for the next run's registry.
TEST_F(RegistryContract, SavedChangesReadBackThroughAFreshRegistry) {
  seed_.Set("Profile", "Kept", SeedValue::Text("untouched"));
  {
    const auto key = Open("Profile");
    ASSERT_NE(key, nullptr);
    key->WriteString("NewSignature", "acme");
    key->CreateSubKey("Setup")->WriteInteger("Toggle", 1);
    registry_->Save();
    registry_->Save();  // a second save with nothing new changes nothing
  }
  const auto setup = Open("Profile\\setup");
  ASSERT_NE(setup, nullptr);
  EXPECT_EQ(setup->ReadInteger("Toggle"), 1);
  EXPECT_EQ(seed_.Get("Profile", "NewSignature"), SeedValue::Text("acme"));
  EXPECT_EQ(seed_.Get("Profile", "Kept"), SeedValue::Text("untouched"));
}

}  // namespace
