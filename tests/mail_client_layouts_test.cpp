// The mail client's registry values over registries laid out as Outlook 2010 (14), 2013
// (15) and 2016 to Microsoft 365 (16) leave them: for every operation, the exact values
// written or deleted, their types, and that nothing else in the registry changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "mailclient/mail_settings.h"
#include "support/memory_registry_seed.h"
#include "text/utf8.h"

namespace {

using namespace mailclient;
using namespace std::string_literals;
using seed::Data;
using seed::Dword;
using seed::Text;
using Store = std::vector<platform::RegKey>;

const std::string kMicrosoft = "HKEY_CURRENT_USER\\Software\\Microsoft\\";
const std::string kMessaging = "Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles";
const std::string kAccounts = "\\9375CFF0413111d3B88A00104B2A6676\\";
using seed::kAcme;
using seed::kAcmeHex;

platform::RegKey Key(const std::string& belowMicrosoft, std::vector<platform::RegValue> values = {}) {
  return {kMicrosoft + belowMicrosoft, std::move(values)};
}

Store operator+(Store store, const Store& more) {
  store.insert(store.end(), more.begin(), more.end());
  return store;
}

// The profiles of a version: where they lie below Software\Microsoft.
std::string Profiles(int version) {
  return version < 15 ? kMessaging : "Office\\" + std::to_string(version) + ".0\\Outlook\\Profiles";
}

// A registry as Outlook of `version` leaves it. The default profile is "Work", named in
// "DefaultProfile"; a second profile "OUTLOOK" (the name used when none is the
// default) must stay untouched. Version 14 numbers its accounts 00000001 to 00000009
// and marks mail accounts by "MAPI Provider" 5; 15 and 16 name account keys freely and
// mark them by "Account Name". A subkey without "Account Name" is no account.
Store Layout(int version, bool setupKey = true) {
  const std::string work = Profiles(version) + "\\Work" + kAccounts;
  const std::string other = Profiles(version) + "\\OUTLOOK" + kAccounts;
  if (version < 15) {
    return {Key(kMessaging, {Text("DefaultProfile", "Work")}),
            Key(work + "00000001", {Dword("MAPI Provider", 5), Text("Account Name", "jdoe@corp.example")}),
            Key(work + "00000002", {Dword("MAPI Provider", 2), Text("Account Name", "Archive")}),
            Key(other + "00000001", {Dword("MAPI Provider", 5)})};
  }
  const std::string outlook = "Office\\" + std::to_string(version) + ".0\\Outlook";
  Store store = {Key(outlook, {Text("DefaultProfile", "Work")})};
  if (setupKey) store.push_back(Key(outlook + "\\Setup", {Data("First-Run", "\x01")}));
  return store +
         Store{Key(work + "0a0d020000000000c000000000000046", {Text("Account Name", "jdoe@corp.example")}),
               Key(work + "00000012", {Text("Account Name", "shared@corp.example"), Text("Email", "shared")}),
               Key(work + "9207f3e0a3b11019908b08002b2a56c2", {Data("Identity Eid", "\0"s)}),
               Key(other + "00000001", {Text("Account Name", "private@example.org")})};
}

std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

class MailClientLayouts : public testing::Test {
 protected:
  void Fill(const Store& store) {
    registry_ = std::make_unique<platform::MemoryRegistry>();
    for (const platform::RegKey& key : store) registry_->Put(platform::RegistryRoot::CurrentUser, key);
    before_ = Flatten();
  }

  // Every key and value of the current user's root, named below Software\Microsoft.
  std::map<std::string, std::string> Flatten() const {
    return seed::Flatten(*registry_, platform::RegistryRoot::CurrentUser, kMicrosoft.size());
  }

  // What changed since Fill.
  std::vector<std::string> Changes() const { return seed::Changes(before_, Flatten()); }

  // An update with /APPLY (and /REPLY with `reply`) as a run makes it: planned, then
  // written.
  void ApplyUpdate(const std::string& version, const std::string& profile, bool reply) {
    WritePlannedValues(*registry_, PlanUpdate(*registry_, version, profile, "acme", true, reply, false));
  }

  std::unique_ptr<platform::MemoryRegistry> registry_;
  std::map<std::string, std::string> before_;
};

TEST_F(MailClientLayouts, DefaultProfileIsTheOneTheVersionNames) {
  struct Case {
    Store store;
    std::string version;
    std::string profile;
  };
  const std::vector<Case> cases = {
      {Layout(14), "14", "Work"},
      {Layout(15), "15", "Work"},
      {Layout(16), "16", "Work"},
      {Layout(14), "16", "OUTLOOK"},  // the older versions' value does not count for 16
      {Layout(16), "14", "OUTLOOK"},
      {Layout(16), "", "OUTLOOK"},  // no mail client at all
      {{Key("Office\\16.0\\Outlook", {Text("DefaultProfile", "")})}, "16", "OUTLOOK"},
      {{Key("Office\\16.0\\Outlook", {Dword("DefaultProfile", 1)})}, "16", "OUTLOOK"},
      {{Key("Office\\16.0\\Outlook", {Text("defaultprofile", "Home Mail")})}, "16", "Home Mail"},
      {{Key("Office\\16.0\\Outlook", {Text("DefaultProfile", "Zażółć Иван")})}, "16", "Zażółć Иван"},
      {{Key(kMessaging, {Text("DefaultProfile", "Old")})}, "9", "Old"},
  };
  for (const Case& test : cases) {
    Fill(test.store);
    EXPECT_EQ(DefaultProfile(*registry_, test.version), test.profile)
        << "version " << test.version << ", case " << (&test - cases.data());
  }
}

TEST_F(MailClientLayouts, ApplyWritesEachAccountOfTheProfileInTheVersionsForm) {
  const std::string work16 = Profiles(16) + "\\Work" + kAccounts;
  const std::string work15 = Profiles(15) + "\\Work" + kAccounts;
  const std::string work14 = Profiles(14) + "\\Work" + kAccounts;
  const std::string other16 = Profiles(16) + "\\OUTLOOK" + kAccounts;
  const std::string toggle =
      "Office\\16.0\\Outlook\\Setup|DisableRoamingSignaturesTemporaryToggle: - -> dword:1";
  struct Case {
    int version;
    bool setupKey;
    std::string profile;
    bool reply;
    std::vector<std::string> changes;
  };
  const std::vector<Case> cases = {
      {14,
       true,
       "Work",
       true,
       {work14 + "00000001|New Signature: - -> binary:" + kAcmeHex,
        work14 + "00000001|Reply-Forward Signature: - -> binary:" + kAcmeHex}},
      {15,
       true,
       "Work",
       false,
       {work15 + "00000012|New Signature: - -> binary:" + kAcmeHex,
        work15 + "0a0d020000000000c000000000000046|New Signature: - -> binary:" + kAcmeHex}},
      {15,
       true,
       "Work",
       true,
       {work15 + "00000012|New Signature: - -> binary:" + kAcmeHex,
        work15 + "00000012|Reply-Forward Signature: - -> binary:" + kAcmeHex,
        work15 + "0a0d020000000000c000000000000046|New Signature: - -> binary:" + kAcmeHex,
        work15 + "0a0d020000000000c000000000000046|Reply-Forward Signature: - -> binary:" + kAcmeHex}},
      {16,
       true,
       "Work",
       true,
       {toggle, work16 + "00000012|New Signature: - -> text:acme",
        work16 + "00000012|Reply-Forward Signature: - -> text:acme",
        work16 + "0a0d020000000000c000000000000046|New Signature: - -> text:acme",
        work16 + "0a0d020000000000c000000000000046|Reply-Forward Signature: - -> text:acme"}},
      // Without the Setup key, that one key is made for the switch.
      {16,
       false,
       "Work",
       false,
       {"Office\\16.0\\Outlook\\Setup: - -> exists", toggle,
        work16 + "00000012|New Signature: - -> text:acme",
        work16 + "0a0d020000000000c000000000000046|New Signature: - -> text:acme"}},
      // The profile the run was given instead of the default one.
      {16, true, "outlook", false, {toggle, other16 + "00000001|New Signature: - -> text:acme"}},
      {16, true, "Missing", true, {toggle}},
  };
  for (const Case& test : cases) {
    Fill(Layout(test.version, test.setupKey));
    const std::string version = std::to_string(test.version);
    ApplyUpdate(version, test.profile, test.reply);
    EXPECT_EQ(Changes(), Sorted(test.changes))
        << "version " << version << ", profile " << test.profile << (test.reply ? ", reply" : "");
  }
}

// No layout here holds an account of the profile for the version asked, so what an
// update would write is the roaming switch alone.
TEST_F(MailClientLayouts, RoamingSwitchNeedsTheOutlookKeyOfVersion16) {
  for (const Store& store : {Store{}, Store{Key("Office\\16.0\\Common")}, Layout(15)}) {
    Fill(store);
    ApplyUpdate("16", "Work", true);
    EXPECT_EQ(Changes(), std::vector<std::string>{}) << store.size() << " keys";
  }
  Fill(Layout(16));
  for (const char* version : {"15", "14", "", "17"}) {
    ApplyUpdate(version, "Work", true);
    EXPECT_EQ(Changes(), std::vector<std::string>{}) << version;
  }
}

TEST_F(MailClientLayouts, RemoveDeletesTheValuesNamingTheSignatureAndLeavesWrongTypes) {
  // Each account key of each version names acme in the version's form; the second
  // account names it for new messages only, with a reply value of a type no signature
  // name has (an integer, a list of texts) or naming another signature.
  struct Case {
    int version;
    platform::RegValue named;  // acme in the version's form, named "New Signature"
    std::string account;       // the first account's key name
    std::string second;        // the second account's key name
  };
  const std::vector<Case> cases = {
      {14, Data("New Signature", kAcme), "00000001", "00000002"},
      {15, Data("New Signature", kAcme), "0a0d020000000000c000000000000046", "00000012"},
      {16, Text("New Signature", "ACME"), "0a0d020000000000c000000000000046", "00000012"},
  };
  for (const Case& test : cases) {
    const std::string work = Profiles(test.version) + "\\Work" + kAccounts;
    const std::string other = Profiles(test.version) + "\\OUTLOOK" + kAccounts;
    platform::RegValue reply = test.named;
    reply.name = "Reply-Forward Signature";
    Fill(Layout(test.version) +
         Store{Key(work + test.account, {test.named, reply}),
               Key(work + test.second,
                   {test.named, Dword("Reply-Forward Signature", 1), Data("Other", "a\0\0\0\0\0"s, 7)}),
               Key(other + "00000001", {Text("New Signature", "acme2"),
                                        Data("Reply-Forward Signature", "a\0c\0m\0e\0\0\0\0\0"s, 7)})});
    DeleteSignatureValues(*registry_, "Work", std::to_string(test.version), "acme");
    const std::string type = test.version == 16 ? "text:ACME" : "binary:" + kAcmeHex;
    EXPECT_EQ(Changes(), Sorted({
                             work + test.second + "|New Signature: " + type + " -> -",
                             work + test.account + "|New Signature: " + type + " -> -",
                             work + test.account + "|Reply-Forward Signature: " + type + " -> -",
                         }))
        << "version " << test.version;
  }
}

TEST_F(MailClientLayouts, RemoveLooksAtTheValuesOfEveryType) {
  // A text "New Signature" in an account key of the older profiles, which hold binary
  // values: when it names the signature it goes, when it names another it stays, and
  // the removal goes on to the other accounts either way.
  const std::string work = kMessaging + "\\Work" + kAccounts;
  Fill({Key(work + "00000001", {Text("New Signature", "other")}),
        Key(work + "00000002", {Text("New Signature", "acme")}),
        Key(work + "00000003", {Data("New Signature", kAcme)})});
  DeleteSignatureValues(*registry_, "Work", "14", "acme");
  EXPECT_EQ(Changes(),
            (std::vector<std::string>{work + "00000002|New Signature: text:acme -> -",
                                      work + "00000003|New Signature: binary:" + kAcmeHex + " -> -"}));
}

// The removal of a signature with its copies for each mailbox takes the values that
// name a copy "acme (<address>)", as text or binary, and no other name that starts so.
TEST_F(MailClientLayouts, RemovalWithCopiesTakesTheValuesThatNameACopy) {
  const std::string work = kMessaging + "\\Work" + kAccounts;
  const std::vector<std::pair<std::string, bool>> names = {{"acme (info@corp.example)", true},
                                                           {"ACME (zo\xC3\xAB@corp.example)", true},
                                                           {"acme", true},
                                                           {"acme (info", false},
                                                           {"acme ()", false},
                                                           {"acmex (info@corp.example)", false},
                                                           {"acme(info)", false},
                                                           {"other (acme)", false}};
  for (const bool copies : {false, true}) {
    Store store;
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < names.size(); ++i) {
      const std::string key = work + "0000000" + std::to_string(i + 1);
      const std::string& name = names[i].first;
      // Text in the first account, binary (UTF-16, as Outlook writes it) in the others.
      std::string units;
      for (const char16_t unit : text::DecodeUtf8Lenient(name)) {
        units += static_cast<char>(unit & 0xFF);
        units += static_cast<char>(unit >> 8);
      }
      store.push_back(
          Key(key, {i == 0 ? Text("New Signature", name) : Data("New Signature", units + "\0\0"s)}));
      if (names[i].second && (copies || name == "acme")) expected.push_back(key);
    }
    Fill(store);
    DeleteSignatureValues(*registry_, "Work", "14", "acme", copies);
    std::vector<std::string> deleted;
    for (const std::string& change : Changes()) deleted.push_back(change.substr(0, change.find('|')));
    EXPECT_EQ(deleted, expected) << "copies " << copies;
  }
}

TEST_F(MailClientLayouts, SignatureFolderNameAndNewOutlookAreRead) {
  const std::string general16 = "Office\\16.0\\Common\\General";
  const std::string general15 = "Office\\15.0\\Common\\General";
  const std::vector<std::tuple<Store, std::string, std::string>> folders = {
      {{Key(general16, {Text("Signatures", "Signaturen")})}, "16", "Signaturen"},
      {{Key(general16, {Text("Signatures", "Podpisy własne")})}, "16", "Podpisy własne"},
      {{Key(general15, {Text("Signatures", "Firmas")})}, "15", "Firmas"},
      {{Key(general15, {Text("Signatures", "Firmas")})}, "16", ""},
      {{Key(general16, {Data("Signatures", "A\0"s)})}, "16", ""},
      {{Key(general16, {Text("Other", "x")})}, "16", ""},
      {{}, "16", ""},
  };
  for (const auto& [store, version, name] : folders) {
    Fill(store);
    EXPECT_EQ(ReadSignatureFolderName(*registry_, version), name) << name << " version " << version;
  }

  const std::string preferences = "Office\\16.0\\Outlook\\Preferences";
  const std::vector<std::tuple<platform::RegValue, std::string, bool>> newOutlook = {
      {Dword("UseNewOutlook", 1), "16", true},   {Dword("UseNewOutlook", 0), "16", false},
      {Text("UseNewOutlook", "1"), "16", false}, {Dword("UseNewOutlook", 1), "15", false},
      {Dword("Other", 1), "16", false},
  };
  for (const auto& [value, version, expected] : newOutlook) {
    Fill({Key(preferences, {value})});
    EXPECT_EQ(UsesNewOutlook(*registry_, version), expected)
        << seed::Describe(value) << " version " << version;
  }
}

}  // namespace
