// What a preview says an update would set is what the update then sets: the plan and
// the writers, over one store per Outlook version, with every combination of /APPLY,
// /REPLY and /FORCE.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "mailclient/mail_settings.h"
#include "platform/registry.h"
#include "support/posix/data_home.h"

namespace {

using mailclient::PlannedValue;
using platform::Registry;
using platform::RegistryValueType;

const std::string kMessaging =
    "\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles\\Outlook\\"
    "9375CFF0413111d3B88A00104B2A6676\\";

// Windows Messaging Subsystem accounts: 1 a mail provider that already names "acme", 2
// with an e-mail address only, 3 neither. Below the Office key of `version`: one account
// with a binary "Account Name" and a subkey without one, which is no account; the common
// settings, one naming another signature, one "acme" already.
std::string UserStore(const std::string& version) {
  const std::string office = "\\Software\\Microsoft\\Office\\" + version + ".0";
  const std::string profile = office + "\\Outlook\\Profiles\\Outlook\\9375CFF0413111d3B88A00104B2A6676\\";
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

// Carries the plan out: what a store should hold once an update has run.
void Apply(const std::vector<PlannedValue>& plan) {
  const std::unique_ptr<Registry> registry = platform::OpenUserRegistry();
  mailclient::WritePlannedValues(*registry, plan);
  registry->Save();
}

TEST(UpdatePlan, NamesExactlyWhatTheUpdateThenWrites) {
  for (const std::string version : {"12", "15", "16"}) {
    for (int switches = 0; switches < 8; ++switches) {
      const bool apply = switches & 1, reply = switches & 2, force = switches & 4;
      SCOPED_TRACE("Outlook " + version + (apply ? " /APPLY" : "") + (reply ? " /REPLY" : "") +
                   (force ? " /FORCE" : ""));
      std::vector<PlannedValue> plan;
      std::set<std::string> planned, updated;
      {
        DataHome home;
        WriteFile(home.RegistryFile("HKEY_CURRENT_USER"), UserStore(version));
        const std::unique_ptr<Registry> registry = platform::OpenUserRegistry();
        plan = mailclient::PlanUpdate(*registry, version, "Outlook", "acme", apply, reply, force);
        if (apply) {
          mailclient::WriteAccountDefaults(*registry, version, "Outlook", "acme", reply);
          mailclient::DisableRoamingSignatures(*registry, version);
        }
        mailclient::WriteCommonSettings(*registry, version, "acme", force, reply);
        registry->Save();
        updated = Contents(home.RegistryFile("HKEY_CURRENT_USER"));
        const std::unique_ptr<Registry> again = platform::OpenUserRegistry();
        for (const PlannedValue& value :
             mailclient::PlanUpdate(*again, version, "Outlook", "acme", apply, reply, force)) {
          EXPECT_EQ(value.change, PlannedValue::Change::Unchanged) << value.key << " " << value.name;
        }
      }
      {
        DataHome home;
        WriteFile(home.RegistryFile("HKEY_CURRENT_USER"), UserStore(version));
        Apply(plan);
        planned = Contents(home.RegistryFile("HKEY_CURRENT_USER"));
      }
      EXPECT_EQ(planned, updated);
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
