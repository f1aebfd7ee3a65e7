// The mail client's registry values, over a fixture profile in a registry held in
// memory.
#include "mailclient/mail_settings.h"

#include <gtest/gtest.h>

#include "support/memory_registry_seed.h"

namespace {

using platform::RegistryRoot;
using namespace mailclient;
using namespace std::string_literals;

const std::string kAccounts =
    "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging "
    "Subsystem\\Profiles\\Outlook\\9375CFF0413111d3B88A00104B2A6676\\";
const std::string kCommon = "HKEY_CURRENT_USER\\Software\\Microsoft\\Office\\16.0\\Common\\MailSettings";

// "old" and "acme" as SignatureName writes them, and as hex bytes.
const std::string kOld = "o\0l\0d\0\0\0"s;
using seed::kAcme;
const std::string kOldHex = "6f,00,6c,00,64,00,00,00";
using seed::kAcmeHex;
const platform::RegValue kEmail = seed::Data("Email", "b\0@\0t\0\0\0"s);

// Accounts: 1 a mail provider with an older reply signature, 2 with an e-mail address
// only, 3 neither, 4 another provider, 5 both, 10 beyond the accounts visited.
const std::vector<platform::RegKey> kProfile = {
    {kAccounts + "00000001", {seed::Dword("MAPI Provider", 5), seed::Data("Reply-Forward Signature", kOld)}},
    {kAccounts + "00000002", {kEmail}},
    {kAccounts + "00000003", {seed::Text("Account Name", "neither")}},
    {kAccounts + "00000004", {seed::Dword("MAPI Provider", 2)}},
    {kAccounts + "00000005", {seed::Dword("MAPI Provider", 5), kEmail}},
    {kAccounts + "00000010", {seed::Dword("MAPI Provider", 5), kEmail}},
    {kCommon, {seed::Text("NewSignature", "old"), seed::Text("Reply-Forward", "old")}},
};

// The path of a key of the current user's root as Registry::Open takes it.
std::string Below(const std::string& fullPath) { return fullPath.substr(fullPath.find('\\')); }

// An update with these switches, as a run makes it: planned, then written, of `scope`
// only when one is given.
void Update(platform::Registry& registry, const std::string& version, const std::string& profile, bool apply,
            bool reply, bool force, std::optional<PlannedValue::Scope> scope = std::nullopt) {
  WritePlannedValues(registry, PlanUpdate(registry, version, profile, "acme", apply, reply, force), scope);
}

class MailSettings : public testing::Test {
 protected:
  void Fill(const std::vector<platform::RegKey>& keys, RegistryRoot root = RegistryRoot::CurrentUser) {
    registry_ = std::make_unique<platform::MemoryRegistry>();
    for (const platform::RegKey& key : keys) registry_->Put(root, key);
  }

  // A value of a key as Describe gives it, "-" when missing, "no key" when the key is.
  std::string Value(const std::string& key, const std::string& name) const {
    const auto open = registry_->Open(RegistryRoot::CurrentUser, Below(key));
    if (!open) return "no key";
    const auto values = seed::Flatten(*registry_, RegistryRoot::CurrentUser);
    const auto it = values.find(open->Name() + "|" + name);
    return it == values.end() ? "-" : it->second.substr(it->second.find(':') + 1);
  }

  std::unique_ptr<platform::MemoryRegistry> registry_ = std::make_unique<platform::MemoryRegistry>();
};

TEST(SignatureName, IsTheUtf16FormAndAZeroUnit) {
  EXPECT_EQ(SignatureName("acme"), std::string("a\0c\0m\0e\0\0\0", 10));
  EXPECT_EQ(SignatureName(""), std::string(2, '\0'));
  EXPECT_EQ(SignatureName("\xC3\xA9"), std::string("\xE9\0\0\0", 4));  // é
  EXPECT_EQ(SignatureName("\xC5\xA0"
                          "1"),
            std::string("\x60\x01"
                        "1\0\0\0",
                        6));                                                             // Š1
  EXPECT_EQ(SignatureName("\xD0\x98\xD0\xB2"), std::string("\x18\x04\x32\x04\0\0", 6));  // Ив
  EXPECT_EQ(SignatureName("\xF0\x9F\x98\x80"), std::string("\x3D\xD8\x00\xDE\0\0", 6));  // one pair
}

TEST_F(MailSettings, ApplyWritesQualifyingAccountsOnly) {
  struct Case {
    bool reply;
    std::vector<std::pair<std::string, std::string>> expected;  // account: New, Reply-Forward
  };
  const std::vector<Case> cases = {
      {false,
       {{"00000001", kAcmeHex + " " + kOldHex},
        {"00000002", kAcmeHex + " -"},
        {"00000003", "- -"},
        {"00000004", "- -"},
        {"00000005", kAcmeHex + " -"},
        {"00000010", "- -"}}},
      {true,
       {{"00000001", kAcmeHex + " " + kAcmeHex},
        {"00000002", kAcmeHex + " " + kAcmeHex},
        {"00000003", "- -"},
        {"00000004", "- -"},
        {"00000005", kAcmeHex + " " + kAcmeHex},
        {"00000010", "- -"}}},
  };
  for (const Case& test : cases) {
    Fill(kProfile);
    Update(*registry_, "14", "OUTLOOK", true, test.reply, false);
    for (const auto& [account, values] : test.expected) {
      EXPECT_EQ(Value(kAccounts + account, "New Signature") + " " +
                    Value(kAccounts + account, "Reply-Forward Signature"),
                values)
          << "account " << account << (test.reply ? " with" : " without") << " REPLY";
    }
  }
}

TEST_F(MailSettings, ApplyToAMissingProfileOrCommonKeyWritesNothing) {
  Fill(kProfile);
  // Version 16's common settings are there: the accounts' values alone.
  Update(*registry_, "16", "Other", true, true, true, PlannedValue::Scope::Accounts);
  Update(*registry_, "", "Other", true, true, true);  // no version: Office\.0 does not open
  EXPECT_FALSE(registry_->Changed(RegistryRoot::CurrentUser));
}

// The plan reads every account before anything is written, so a failure leaves the
// accounts read before it as they were.
TEST_F(MailSettings, MailProviderOfTheWrongTypeIsAFailureBeforeAnyWrite) {
  Fill({{kAccounts + "00000001", {kEmail}}, {kAccounts + "00000002", {seed::Text("MAPI Provider", "5")}}});
  EXPECT_THROW(Update(*registry_, "14", "OUTLOOK", true, false, false), std::runtime_error);
  EXPECT_FALSE(registry_->Changed(RegistryRoot::CurrentUser));
  EXPECT_NO_THROW(Update(*registry_, "14", "OUTLOOK", false, true, true))
      << "no account is read without APPLY";
}

TEST_F(MailSettings, UpdateClearsTheCommonSettingsAndForceWritesThem) {
  struct Case {
    bool force, reply;
    std::string newSignature, replyForward;
  };
  const std::vector<Case> cases = {
      {false, false, "-", "-"},
      {false, true, "-", "-"},
      {true, false, "acme", "-"},
      {true, true, "acme", "acme"},
  };
  for (const Case& test : cases) {
    Fill(kProfile);
    Update(*registry_, "16", "OUTLOOK", false, test.reply, test.force);
    EXPECT_EQ(Value(kCommon, "NewSignature"), test.newSignature) << test.force << test.reply;
    EXPECT_EQ(Value(kCommon, "Reply-Forward"), test.replyForward) << test.force << test.reply;
  }
}

TEST_F(MailSettings, VersionIsTheLastTwoCharactersOfTheVersionValue) {
  const std::string curVer = "HKEY_CLASSES_ROOT\\Outlook.Application\\CurVer";
  const std::vector<std::pair<platform::RegKey, std::string>> cases = {
      {{curVer, {seed::Text("", "Outlook.Application.16")}}, "16"},
      {{"HKEY_CLASSES_ROOT\\outlook.application\\curver", {seed::Text("", "Outlook.Application.14")}}, "14"},
      {{curVer, {seed::Text("", "9")}}, "9"},
      {{curVer, {seed::Text("Other", "x")}}, ""},
      {{"HKEY_CLASSES_ROOT\\Outlook.Application", {seed::Text("", "Outlook")}}, ""},
  };
  for (const auto& [key, version] : cases) {
    Fill({key}, RegistryRoot::ClassesRoot);
    EXPECT_EQ(ReadVersion(*registry_), version) << key.path;
  }
  Fill({{"HKEY_CURRENT_USER\\Outlook.Application\\CurVer", {seed::Text("", "Outlook.Application.16")}}});
  EXPECT_EQ(ReadVersion(*registry_), "") << "the version lies in the classes root only";
}

TEST_F(MailSettings, RemoveDeletesOnlyValuesNamingTheSignature) {
  // Accounts 1 and 2 name acme (in other letter case too), 5 names old for new messages
  // and acme for replies, 4 names another signature; the common settings name ACME and old.
  Fill({
      {kAccounts + "00000001",
       {seed::Data("New Signature", kAcme), seed::Data("Reply-Forward Signature", kAcme),
        seed::Dword("Kept", 1)}},
      {kAccounts + "00000002", {seed::Data("New Signature", "A\0c\0M\0E\0\0\0"s)}},
      {kAccounts + "00000004",
       {seed::Data("New Signature",
                   "a\0c\0m\0e\0"
                   "2\0\0\0"s)}},
      {kAccounts + "00000005",
       {seed::Data("New Signature", kOld), seed::Data("Reply-Forward Signature", kAcme)}},
      {kAccounts + "00000010", {seed::Data("New Signature", kAcme)}},
      {kCommon, {seed::Text("NewSignature", "ACME"), seed::Text("Reply-Forward", "old")}},
  });
  DeleteSignatureValues(*registry_, "OUTLOOK", "16", "acme");

  const std::vector<std::tuple<std::string, std::string, std::string>> expected = {
      {"00000001", "-", "-"},
      {"00000002", "-", "-"},
      {"00000004", "61,00,63,00,6d,00,65,00,32,00,00,00", "-"},
      {"00000005", kOldHex, "-"},
      {"00000010", kAcmeHex, "-"}};
  for (const auto& [account, newSignature, replyForward] : expected) {
    EXPECT_EQ(Value(kAccounts + account, "New Signature"), newSignature) << account;
    EXPECT_EQ(Value(kAccounts + account, "Reply-Forward Signature"), replyForward) << account;
  }
  EXPECT_EQ(Value(kCommon, "NewSignature"), "-");
  EXPECT_EQ(Value(kCommon, "Reply-Forward"), "old");
  EXPECT_EQ(Value(kAccounts + "00000001", "Kept"), "1");
}

// Names compare without regard to the case of any letter, in text and binary values.
TEST_F(MailSettings, RemoveFindsTheNameInAnyLetterCaseOfAnyScript) {
  Fill({{kAccounts + "00000001",
         {seed::Data("New Signature", SignatureName("PODPIS \xC5\x81\xC3\x93"
                                                    "D\xC5\xB9"))}},
        {kCommon,
         {seed::Text("NewSignature",
                     "Podpis \xC5\x81\xC3\xB3"
                     "d\xC5\xBA")}}});
  DeleteSignatureValues(*registry_, "OUTLOOK", "16",
                        "podpis \xC5\x82\xC3\x93"
                        "d\xC5\xBA");  // "podpis łÓdź"
  EXPECT_EQ(Value(kAccounts + "00000001", "New Signature"), "-");
  EXPECT_EQ(Value(kCommon, "NewSignature"), "-");
}

}  // namespace
