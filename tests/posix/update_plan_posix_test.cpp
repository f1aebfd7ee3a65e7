// What a preview says an update would set is what the update then sets: the plan, and
// the store once the plan is written, over one store per Outlook version, with every
// combination of /APPLY, /REPLY and /FORCE.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>

#include "mailclient/mail_settings.h"
#include "platform/registry.h"
#include "support/posix/data_home.h"

namespace mailclient {

// A planned value as a failed expectation shows it.
void PrintTo(const PlannedValue& value, std::ostream* out) {
  *out << value.key << "|" << value.name << " type " << static_cast<int>(value.type) << " "
       << testing::PrintToString(value.data) << " " << value.number << " change "
       << static_cast<int>(value.change) << " scope " << static_cast<int>(value.scope);
}

}  // namespace mailclient

namespace {

using mailclient::PlannedValue;
using platform::Registry;
using platform::RegistryValueType;

const std::string kMessaging =
    "\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles\\Outlook\\"
    "9375CFF0413111d3B88A00104B2A6676\\";

// The Office key of `version`.
std::string Office(const std::string& version) { return "\\Software\\Microsoft\\Office\\" + version + ".0"; }

// The accounts key of the profile below the Office key of `version`.
std::string OfficeProfile(const std::string& version) {
  return Office(version) + "\\Outlook\\Profiles\\Outlook\\9375CFF0413111d3B88A00104B2A6676\\";
}

// Windows Messaging Subsystem accounts: 1 a mail provider that already names "acme", 2
// with an e-mail address only, 3 neither. Below the Office key of `version`: one account
// with a binary "Account Name" and a subkey without one, which is no account; the common
// settings, one naming another signature, one "acme" already.
std::string UserStore(const std::string& version) {
  const std::string office = Office(version);
  const std::string profile = OfficeProfile(version);
  return "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER" + kMessaging +
         "00000001]\n\"MAPI Provider\"=dword:00000005\n\"New Signature\"=hex:61,00,63,00,6d,00,65,00,00,00\n"
         "\n[HKEY_CURRENT_USER" +
         kMessaging + "00000002]\n\"Email\"=\"jd@corp.example\"\n\n[HKEY_CURRENT_USER" + kMessaging +
         "00000003]\n\"Account Name\"=\"neither\"\n\n[HKEY_CURRENT_USER" + profile +
         "0a0d0200]\n\"Account Name\"=hex:6a,00,64,00,00,00\n\n[HKEY_CURRENT_USER" + profile +
         "nameless]\n\"New Signature\"=\"other\"\n\n[HKEY_CURRENT_USER" + office +
         "\\Common\\MailSettings]\n\"NewSignature\"=\"old\"\n\"Reply-Forward\"=\"acme\"\n";
}

// The store as a set of "[key]value line" entries: what it holds, whatever the order in
// which the values were written.
std::set<std::string> Contents(const std::filesystem::path& file) {
  std::istringstream lines(ReadFile(file));
  std::set<std::string> contents;
  std::string key;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("[")) {
      key = line;
    } else if (!line.empty() && !line.starts_with("Windows Registry Editor")) {
      contents.insert(key + line);
    }
  }
  return contents;
}

std::string Lower(std::string text) {
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The entries of `contents` that name no value of `plan`: what writing it must leave
// as it is.
std::set<std::string> Unplanned(std::set<std::string> contents, const std::vector<PlannedValue>& plan) {
  std::erase_if(contents, [&](const std::string& entry) {
    return std::ranges::any_of(plan, [&](const PlannedValue& value) {
      return Lower(entry).starts_with(Lower("[HKEY_CURRENT_USER" + value.key + "]\"" + value.name + "\"="));
    });
  });
  return contents;
}

// Whether the store holds `value` as planned: a deleted value is missing, any other
// holds the planned type and data.
testing::AssertionResult Holds(Registry& registry, const PlannedValue& value) {
  const std::unique_ptr<platform::RegistryKey> key =
      registry.Open(platform::RegistryRoot::CurrentUser, value.key);
  const RegistryValueType type = key ? key->ValueType(value.name) : RegistryValueType::None;
  if (type != value.type) return testing::AssertionFailure() << "of another type";
  bool same = true;
  switch (type) {
    case RegistryValueType::Text:
      same = key->ReadString(value.name) == value.data;
      break;
    case RegistryValueType::Binary:
      same = key->ReadBinary(value.name) == value.data;
      break;
    case RegistryValueType::Integer:
      same = key->ReadInteger(value.name) == value.number;
      break;
    default:
      break;
  }
  return same ? testing::AssertionSuccess() : testing::AssertionFailure() << "with other data";
}

// Once a plan is written the store holds each planned value, everything else as it
// was, and the same update plans nothing more to do: the values it would write, each
// unchanged, and none to delete.
TEST(UpdatePlan, WrittenPlanIsWhatTheStoreHoldsAndLeavesNothingToDo) {
  for (const std::string version : {"12", "15", "16"}) {
    for (int switches = 0; switches < 8; ++switches) {
      const bool apply = switches & 1, reply = switches & 2, force = switches & 4;
      SCOPED_TRACE("Outlook " + version + (apply ? " /APPLY" : "") + (reply ? " /REPLY" : "") +
                   (force ? " /FORCE" : ""));
      DataHome home;
      const std::filesystem::path file = home.RegistryFile("HKEY_CURRENT_USER");
      WriteFile(file, UserStore(version));
      const std::set<std::string> before = Contents(file);
      std::vector<PlannedValue> plan;
      {
        const std::unique_ptr<Registry> registry = platform::OpenUserRegistry();
        plan = mailclient::PlanUpdate(*registry, version, "Outlook", "acme", apply, reply, force);
        mailclient::WritePlannedValues(*registry, plan);
        registry->Save();
      }
      EXPECT_FALSE(plan.empty()) << "every update at least settles the common settings";
      // The keys of the accounts' values: the qualifying Windows Messaging Subsystem
      // accounts, from version 15 the Office profile's one account, on 16 the Setup key.
      std::set<std::string> accountKeys, expectedKeys;
      for (const PlannedValue& value : plan)
        if (value.scope == PlannedValue::Scope::Accounts) accountKeys.insert(value.key);
      if (apply) {
        expectedKeys = {kMessaging + "00000001", kMessaging + "00000002"};
        if (version != "12") expectedKeys.insert(OfficeProfile(version) + "0a0d0200");
        if (version == "16") expectedKeys.insert(Office(version) + "\\Outlook\\Setup");
      }
      EXPECT_EQ(accountKeys, expectedKeys);
      EXPECT_EQ(Unplanned(Contents(file), plan), Unplanned(before, plan));

      const std::unique_ptr<Registry> again = platform::OpenUserRegistry();
      std::vector<PlannedValue> written;
      for (PlannedValue value : plan) {
        EXPECT_TRUE(Holds(*again, value)) << value.key << " " << value.name;
        if (value.change == PlannedValue::Change::Deleted) continue;
        value.change = PlannedValue::Change::Unchanged;
        written.push_back(std::move(value));
      }
      EXPECT_EQ(mailclient::PlanUpdate(*again, version, "Outlook", "acme", apply, reply, force), written);
    }
  }
}

// How each planned value compares with what is there now.
TEST(UpdatePlan, SaysHowEachValueComparesWithWhatIsThereNow) {
  DataHome home;
  WriteFile(home.RegistryFile("HKEY_CURRENT_USER"), UserStore("16"));
  const std::unique_ptr<Registry> registry = platform::OpenUserRegistry();
  const std::string office = "\\Software\\Microsoft\\Office\\16.0";
  const std::string account =
      office + "\\Outlook\\Profiles\\Outlook\\9375CFF0413111d3B88A00104B2A6676\\0a0d0200";
  const std::string common = office + "\\Common\\MailSettings";
  const std::string acme("a\0c\0m\0e\0\0\0", 10);
  using enum PlannedValue::Change;
  using enum PlannedValue::Scope;
  using enum RegistryValueType;
  const std::vector<PlannedValue> expected = {
      {kMessaging + "00000001", "New Signature", Binary, acme, 0, Unchanged},
      {kMessaging + "00000001", "Reply-Forward Signature", Binary, acme, 0, New},
      {kMessaging + "00000002", "New Signature", Binary, acme, 0, New},
      {kMessaging + "00000002", "Reply-Forward Signature", Binary, acme, 0, New},
      {account, "New Signature", Text, "acme", 0, New},
      {account, "Reply-Forward Signature", Text, "acme", 0, New},
      {office + "\\Outlook\\Setup", "DisableRoamingSignaturesTemporaryToggle", Integer, "", 1, New},
      {common, "NewSignature", None, "", 0, Deleted, Common},
      {common, "Reply-Forward", None, "", 0, Deleted, Common},
  };
  EXPECT_EQ(mailclient::PlanUpdate(*registry, "16", "Outlook", "acme", true, true, false), expected);
  EXPECT_EQ(mailclient::PlanUpdate(*registry, "16", "Outlook", "acme", false, true, true),
            (std::vector<PlannedValue>{{common, "NewSignature", Text, "acme", 0, Changed, Common},
                                       {common, "Reply-Forward", Text, "acme", 0, Unchanged, Common}}));
}

}  // namespace
