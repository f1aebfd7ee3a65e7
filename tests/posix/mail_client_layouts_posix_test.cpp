// The mail client's registry values over stores laid out as Outlook 2010 (14), 2013
// (15) and 2016 to Microsoft 365 (16) leave them: for every operation, the exact values
// written or deleted, their types, and that nothing else in the store changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "mailclient/mail_settings.h"
#include "platform/posix/reg_file.h"
#include "support/posix/data_home.h"

namespace {

using namespace mailclient;

const std::string kMicrosoft = "HKEY_CURRENT_USER\\Software\\Microsoft\\";
const std::string kMessaging = "Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles";
const std::string kAccounts = "\\9375CFF0413111d3B88A00104B2A6676\\";
const std::string kAcmeHex = "61,00,63,00,6d,00,65,00,00,00";

std::string Key(const std::string& belowMicrosoft) { return "\n[" + kMicrosoft + belowMicrosoft + "]\n"; }

// The profiles of a version: where they lie below Software\Microsoft.
std::string Profiles(int version) {
  return version < 15 ? kMessaging : "Office\\" + std::to_string(version) + ".0\\Outlook\\Profiles";
}

// A store as Outlook of `version` leaves it. The default profile is "Work", named in
// "DefaultProfile"; a second profile "OUTLOOK" (the name used when none is the
// default) must stay untouched. Version 14 numbers its accounts 00000001 to 00000009
// and marks mail accounts by "MAPI Provider" 5; 15 and 16 name account keys freely and
// mark them by "Account Name". A subkey without "Account Name" is no account.
std::string Layout(int version, bool setupKey = true) {
  const std::string work = Profiles(version) + "\\Work" + kAccounts;
  const std::string other = Profiles(version) + "\\OUTLOOK" + kAccounts;
  std::string text = "Windows Registry Editor Version 5.00\n";
  if (version < 15) {
    text += Key(kMessaging) + "\"DefaultProfile\"=\"Work\"\n";
    text +=
        Key(work + "00000001") + "\"MAPI Provider\"=dword:00000005\n\"Account Name\"=\"jdoe@corp.example\"\n";
    text += Key(work + "00000002") + "\"MAPI Provider\"=dword:00000002\n\"Account Name\"=\"Archive\"\n";
    text += Key(other + "00000001") + "\"MAPI Provider\"=dword:00000005\n";
    return text;
  }
  const std::string outlook = "Office\\" + std::to_string(version) + ".0\\Outlook";
  text += Key(outlook) + "\"DefaultProfile\"=\"Work\"\n";
  if (setupKey) text += Key(outlook + "\\Setup") + "\"First-Run\"=hex:01\n";
  text += Key(work + "0a0d020000000000c000000000000046") + "\"Account Name\"=\"jdoe@corp.example\"\n";
  text += Key(work + "00000012") + "\"Account Name\"=\"shared@corp.example\"\n\"Email\"=\"shared\"\n";
  text += Key(work + "9207f3e0a3b11019908b08002b2a56c2") + "\"Identity Eid\"=hex:00\n";
  text += Key(other + "00000001") + "\"Account Name\"=\"private@example.org\"\n";
  return text;
}

// "type:data" of a value, as the store holds it.
std::string Describe(const platform::RegValue& value) {
  switch (value.kind) {
    case platform::RegValueKind::Text:
      return "text:" + value.text;
    case platform::RegValueKind::Dword:
      return "dword:" + std::to_string(value.number);
    case platform::RegValueKind::Hex: {
      std::string hex = value.hexType == 3 ? "binary:" : "hex(" + std::to_string(value.hexType) + "):";
      char digits[4];
      for (unsigned char b : value.bytes) {
        std::snprintf(digits, sizeof digits, "%02x,", b);
        hex += digits;
      }
      if (hex.back() == ',') hex.pop_back();
      return hex;
    }
  }
  return "?";
}

// Every key ("key" -> "exists") and value ("key|name" -> "type:data") of a store, keys
// named below Software\Microsoft.
std::map<std::string, std::string> Flatten(const std::string& text) {
  std::map<std::string, std::string> all;
  for (const platform::RegKey& key : platform::ParseRegFile(text, "HKEY_CURRENT_USER", "store").keys) {
    const std::string path = key.path.substr(kMicrosoft.size());
    all[path] = "exists";
    for (const platform::RegValue& value : key.values) all[path + "|" + value.name] = Describe(value);
  }
  return all;
}

// What changed from one store to the other, one "what: before -> after" line each
// ("-" for missing), in order of the names.
std::vector<std::string> Changes(const std::string& before, const std::string& after) {
  const auto old = Flatten(before);
  const auto now = Flatten(after);
  std::map<std::string, std::pair<std::string, std::string>> differences;
  for (const auto& [name, value] : old) differences[name] = {value, now.count(name) ? now.at(name) : "-"};
  for (const auto& [name, value] : now) {
    if (!old.count(name)) differences[name] = {"-", value};
  }
  std::vector<std::string> lines;
  for (const auto& [name, values] : differences) {
    if (values.first != values.second) lines.push_back(name + ": " + values.first + " -> " + values.second);
  }
  return lines;
}

std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

class MailClientLayouts : public testing::Test {
 protected:
  std::string Store() const { return ReadFile(home_.RegistryFile("HKEY_CURRENT_USER")); }
  void SetStore(const std::string& text) const { WriteFile(home_.RegistryFile("HKEY_CURRENT_USER"), text); }

  DataHome home_;
  platform::Registry registry_;
};

TEST_F(MailClientLayouts, DefaultProfileIsTheOneTheVersionNames) {
  struct Case {
    std::string store;
    std::string version;
    std::string profile;
  };
  const std::string header = "Windows Registry Editor Version 5.00\n";
  const std::vector<Case> cases = {
      {Layout(14), "14", "Work"},
      {Layout(15), "15", "Work"},
      {Layout(16), "16", "Work"},
      {Layout(14), "16", "OUTLOOK"},  // the older versions' value does not count for 16
      {Layout(16), "14", "OUTLOOK"},
      {Layout(16), "", "OUTLOOK"},  // no mail client at all
      {header + Key("Office\\16.0\\Outlook") + "\"DefaultProfile\"=\"\"\n", "16", "OUTLOOK"},
      {header + Key("Office\\16.0\\Outlook") + "\"DefaultProfile\"=dword:00000001\n", "16", "OUTLOOK"},
      {header + Key("Office\\16.0\\Outlook") + "\"defaultprofile\"=\"Home Mail\"\n", "16", "Home Mail"},
      {header + Key(kMessaging) + "\"DefaultProfile\"=\"Old\"\n", "9", "Old"},
  };
  for (const Case& test : cases) {
    SetStore(test.store);
    EXPECT_EQ(DefaultProfile(registry_, test.version), test.profile) << "version " << test.version << "\n"
                                                                     << test.store;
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
    SetStore(Layout(test.version, test.setupKey));
    const std::string before = Store();
    const std::string version = std::to_string(test.version);
    WriteAccountDefaults(registry_, version, test.profile, "acme", test.reply);
    DisableRoamingSignatures(registry_, version);
    EXPECT_EQ(Changes(before, Store()), Sorted(test.changes))
        << "version " << version << ", profile " << test.profile << (test.reply ? ", reply" : "");
  }
}

TEST_F(MailClientLayouts, RoamingSwitchNeedsTheOutlookKeyOfVersion16) {
  const std::string header = "Windows Registry Editor Version 5.00\n";
  for (const std::string& store : {header, header + Key("Office\\16.0\\Common"), Layout(15)}) {
    SetStore(store);
    DisableRoamingSignatures(registry_, "16");
    EXPECT_EQ(Changes(store, Store()), std::vector<std::string>{}) << store;
  }
  SetStore(Layout(16));
  for (const char* version : {"15", "14", "", "17"}) {
    DisableRoamingSignatures(registry_, version);
    EXPECT_EQ(Changes(Layout(16), Store()), std::vector<std::string>{}) << version;
  }
}

TEST_F(MailClientLayouts, RemoveDeletesTheValuesNamingTheSignatureAndLeavesWrongTypes) {
  // Each account key of each version names acme in the version's form; the second
  // account names it for new messages only, with a reply value of a type no signature
  // name has (an integer, a list of texts) or naming another signature.
  struct Case {
    int version;
    std::string named;    // acme in the version's form
    std::string account;  // the first account's key name
    std::string second;   // the second account's key name
  };
  const std::vector<Case> cases = {
      {14, "hex:" + kAcmeHex, "00000001", "00000002"},
      {15, "hex:" + kAcmeHex, "0a0d020000000000c000000000000046", "00000012"},
      {16, "\"ACME\"", "0a0d020000000000c000000000000046", "00000012"},
  };
  for (const Case& test : cases) {
    const std::string work = Profiles(test.version) + "\\Work" + kAccounts;
    const std::string other = Profiles(test.version) + "\\OUTLOOK" + kAccounts;
    const std::string store =
        Layout(test.version) + Key(work + test.account) + "\"New Signature\"=" + test.named +
        "\n\"Reply-Forward Signature\"=" + test.named + "\n" + Key(work + test.second) +
        "\"New Signature\"=" + test.named + "\n\"Reply-Forward Signature\"=dword:00000001\n" +
        "\"Other\"=hex(7):61,00,00,00,00,00\n" + Key(other + "00000001") + "\"New Signature\"=\"acme2\"\n" +
        "\"Reply-Forward Signature\"=hex(7):61,00,63,00,6d,00,65,00,00,00,00,00\n";
    SetStore(store);
    DeleteSignatureValues(registry_, "Work", std::to_string(test.version), "acme");
    const std::string type = test.version == 16 ? "text:ACME" : "binary:" + kAcmeHex;
    EXPECT_EQ(Changes(store, Store()),
              Sorted({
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
  const std::string store = "Windows Registry Editor Version 5.00\n" + Key(work + "00000001") +
                            "\"New Signature\"=\"other\"\n" + Key(work + "00000002") +
                            "\"New Signature\"=\"acme\"\n" + Key(work + "00000003") +
                            "\"New Signature\"=hex:" + kAcmeHex + "\n";
  SetStore(store);
  DeleteSignatureValues(registry_, "Work", "14", "acme");
  EXPECT_EQ(Changes(store, Store()),
            (std::vector<std::string>{work + "00000002|New Signature: text:acme -> -",
                                      work + "00000003|New Signature: binary:" + kAcmeHex + " -> -"}));
}

TEST_F(MailClientLayouts, SignatureFolderNameAndNewOutlookAreRead) {
  const std::string header = "Windows Registry Editor Version 5.00\n";
  const std::vector<std::tuple<std::string, std::string, std::string>> folders = {
      {Key("Office\\16.0\\Common\\General") + "\"Signatures\"=\"Signaturen\"\n", "16", "Signaturen"},
      {Key("Office\\15.0\\Common\\General") + "\"Signatures\"=\"Firmas\"\n", "15", "Firmas"},
      {Key("Office\\15.0\\Common\\General") + "\"Signatures\"=\"Firmas\"\n", "16", ""},
      {Key("Office\\16.0\\Common\\General") + "\"Signatures\"=hex:41,00\n", "16", ""},
      {Key("Office\\16.0\\Common\\General") + "\"Other\"=\"x\"\n", "16", ""},
      {"", "16", ""},
  };
  for (const auto& [keys, version, name] : folders) {
    SetStore(header + keys);
    EXPECT_EQ(ReadSignatureFolderName(registry_, version), name) << keys;
  }

  const std::vector<std::tuple<std::string, std::string, bool>> newOutlook = {
      {"\"UseNewOutlook\"=dword:00000001\n", "16", true}, {"\"UseNewOutlook\"=dword:00000000\n", "16", false},
      {"\"UseNewOutlook\"=\"1\"\n", "16", false},         {"\"UseNewOutlook\"=dword:00000001\n", "15", false},
      {"\"Other\"=dword:00000001\n", "16", false},
  };
  for (const auto& [values, version, expected] : newOutlook) {
    SetStore(header + Key("Office\\16.0\\Outlook\\Preferences") + values);
    EXPECT_EQ(UsesNewOutlook(registry_, version), expected) << values << " version " << version;
  }
}

}  // namespace
