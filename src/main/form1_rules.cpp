// The update of the "RULES" switch: one logon script for a whole organisation. The
// rules file and every template it names are checked before anything is touched; the
// user's entry (with the attributes the conditions read) comes from the one search of
// an update, the user's groups from at most one more. Every applying template is then
// deployed as "PATH" deploys its one, each with its own staging and swap, and each
// mail account takes as its defaults the first applying sections that name it.
//
// pennrove records the names of the signatures it deployed this way in the value
// "Rules Signatures" of its own key, so that a later run removes those that no
// section applies to any more, as "DELETE" removes a signature, and never a signature
// the user made or "PATH" deployed.
#include <algorithm>
#include <optional>
#include <set>
#include <stdexcept>

#include "main/form1.h"
#include "main/rules_file.h"
#include "main/template_path.h"
#include "platform/file_system.h"
#include "platform/letter_case.h"
#include "platform/paths.h"
#include "signature/signature_folders.h"

namespace {

// pennrove's own key below HKEY_CURRENT_USER, and the value that records the
// signatures deployed through the rules: their names, each followed by "*", a
// character no signature name holds.
constexpr const char* kOwnKeyNames[] = {"Software", "Tamsworth", "Pennrove"};
constexpr const char* kOwnKey = "\\Software\\Tamsworth\\Pennrove";
constexpr const char* kRecordValue = "Rules Signatures";
constexpr char kRecordSeparator = '*';

// The attribute that lists an entry's direct groups.
constexpr const char* kMemberOf = "memberOf";

// A template's Path as the rules file gives it; one that is relative (no leading
// separator, no drive or server) lies beside the rules file, wherever the logon script
// runs from.
std::string TemplateFolderOf(const std::string& path, const std::string& rulesFile) {
  const bool relative =
      !path.empty() && path.front() != '/' && path.front() != '\\' && path.find(':') == std::string::npos;
  const std::size_t slash = rulesFile.find_last_of(std::string{'/', platform::PathSeparator()});
  if (!relative || slash == std::string::npos) return path;
  return rulesFile.substr(0, slash + 1) + path;
}

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::any_of(names.begin(), names.end(),
                     [&](const std::string& other) { return platform::EqualIgnoringCase(other, name); });
}

}  // namespace

void TForm1::RunRules(const std::string& file) {
  if (QuibUtil1.FindSwitch("PATH").found) throw std::runtime_error("/RULES cannot be used with /PATH");
  if (file.empty()) throw std::runtime_error("/RULES needs a file: /RULES:<file>");
  const char separator = platform::PathSeparator();
  const std::vector<RulesSection> sections = ReadRulesFile(file);

  // Every template is checked, whether it applies to this user or not, so that a
  // fault in the file shows at the first logon of anyone.
  std::vector<TemplateLocation> locations;
  for (const RulesSection& section : sections) {
    const TemplateLocation location = SplitTemplatePath(TemplateFolderOf(section.path, file), separator);
    const auto fault = [&](const std::string& what) {
      return RulesError(RulesFault(file, section.name, section.pathLine, what));
    };
    if (!signature::IsValidSignatureName(location.name))
      throw fault("Invalid signature name: " + location.name);
    const std::string templateFile = location.folder + separator + location.name + ".htm";
    if (!platform::FileExists(templateFile)) throw fault("Could not find template file: " + templateFile);
    for (std::size_t i = 0; i < locations.size(); ++i) {
      if (platform::EqualIgnoringCase(locations[i].name, location.name))
        throw fault("the template " + location.name + " is deployed by section [" + sections[i].name +
                    "] too");
    }
    locations.push_back(location);
  }

  const bool preview = !State.PreviewFolder.empty();
  if (preview) {
    for (const TemplateLocation& location : locations) {
      State.TemplatePath = location.folder;
      State.TemplateName = location.name;
      RefuseOverlappingPreview();
    }
  }
  std::optional<signature::SignatureFolderTurn> turn;
  if (!preview) TakeSignatureFolderTurn(turn);

  // One search for the entry asks for the placeholders of every template (which apply
  // is known only from its answer) and for the attributes the conditions read.
  std::vector<std::string> attributes;
  for (const TemplateLocation& location : locations) {
    State.TemplatePath = location.folder;
    State.TemplateName = location.name;
    for (std::string& name : TemplateAttributeNames()) {
      if (!Contains(attributes, name)) attributes.push_back(std::move(name));
    }
  }
  for (const std::string& name : ConditionAttributes(sections)) {
    if (!Contains(attributes, name)) attributes.push_back(name);
  }
  const bool groups = NamesGroups(sections);
  if (groups && !Contains(attributes, kMemberOf)) attributes.push_back(kMemberOf);
  ConnectDirectory(attributes);

  UserFacts user;
  user.entryFound = State.UserEntryFound;
  user.dn = ADOConnection1.ReadAttribute("dn");
  user.values = [this](const std::string& attribute) { return ADOConnection1.ReadValues(attribute); };
  if (groups && user.entryFound) {
    try {
      user.groups = ADOConnection1.ReadGroups();
    } catch (const std::exception& failure) {
      throw std::runtime_error("Could not connect to directory " + State.Domain + ": " + failure.what());
    }
  }

  std::vector<std::size_t> applying;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    if (!SectionApplies(sections[i], user)) continue;
    applying.push_back(i);
    Print("Template " + sections[i].name + " applies");
  }
  if (applying.empty()) Print("WARNING: No signature applies to " + State.UserName);
  std::vector<std::string> deployed;
  for (std::size_t i : applying) deployed.push_back(locations[i].name);

  // The record names every signature this run deploys before the first is deployed,
  // so that one a failed run leaves behind is still known as pennrove's.
  std::vector<std::string> recorded;
  if (!preview) {
    recorded = RulesRecord();
    std::vector<std::string> both = recorded;
    for (const std::string& name : deployed) {
      if (!Contains(both, name)) both.push_back(name);
    }
    WriteRulesRecord(both);
    State.Registry->Save();
  }

  std::vector<std::string> placeholders;  // each name once, for the preview's lines
  for (std::size_t i : applying) {
    State.TemplatePath = locations[i].folder;
    State.TemplateName = locations[i].name;
    DeployCurrentTemplate(placeholders);
  }

  if (!preview) {
    for (const std::string& name : recorded) {
      if (Contains(deployed, name) || !signature::IsValidSignatureName(name)) continue;
      Print("Removing " + name);
      RemoveSignatureSettings(name);
      Print("Removing files");
      RemoveSignatureFiles(name);
      Print("Signature Removed");
    }
    WriteRulesRecord(deployed);
    State.Registry->Save();
  }

  // Each account takes, for new messages and for replies apart, the first applying
  // section that sets that default and whose Accounts take the account's address.
  const auto choose = [&](const mailclient::MailAccount& account) {
    mailclient::AccountSignatures chosen;
    for (std::size_t i : applying) {
      if (!SectionCoversAccount(sections[i], account.name)) continue;
      if (chosen.newMessages.empty() && sections[i].newDefault) chosen.newMessages = locations[i].name;
      if (chosen.replies.empty() && sections[i].replyDefault) chosen.replies = locations[i].name;
    }
    return chosen;
  };
  // "FORCE" forces the first applying defaults, whatever their accounts.
  std::string forcedNew;
  std::string forcedReply;
  const bool force = QuibUtil1.FindSwitch("FORCE").found;
  for (std::size_t i : applying) {
    if (force && forcedNew.empty() && sections[i].newDefault) forcedNew = locations[i].name;
    if (force && forcedReply.empty() && sections[i].replyDefault) forcedReply = locations[i].name;
  }
  const auto plan = [&] {
    return mailclient::PlanChosenDefaults(*State.Registry, State.OutlookVersion, State.ProfileName, choose,
                                          forcedNew, forcedReply);
  };

  // As for "PATH": Outlook is closed only when a value must change, and the values are
  // planned again once it is closed, when it was running.
  std::vector<mailclient::PlannedValue> settings;
  if (!preview) {
    settings = plan();
    const bool settingsChange =
        std::any_of(settings.begin(), settings.end(), [](const mailclient::PlannedValue& value) {
          return value.change != mailclient::PlannedValue::Change::Unchanged;
        });
    if (settingsChange) {
      if (QuibUtil1.KillAllProcesses("outlook.exe")) settings = plan();
    } else {
      Print("Outlook left running: no setting changed");
    }
  }
  const std::vector<mailclient::MailAccount> accounts =
      mailclient::SignatureAccounts(*State.Registry, State.OutlookVersion, State.ProfileName);
  mailclient::WritePlannedValues(*State.Registry, settings);
  PrintAccountDefaults(accounts, choose, std::any_of(applying.begin(), applying.end(), [&](std::size_t i) {
                         return sections[i].newDefault || sections[i].replyDefault;
                       }));
  if (force) Print("Forcing Signature");
  State.Registry->Save();
  Print("Signature Applied");
  if (preview) {
    PrintPlannedSettings(plan());
    PrintPlaceholderValues(placeholders);
  }
}

// One line per account default set, each account named once; when the applying
// sections set defaults but there is no account to take them, why.
void TForm1::PrintAccountDefaults(
    const std::vector<mailclient::MailAccount>& accounts,
    const std::function<mailclient::AccountSignatures(const mailclient::MailAccount&)>& choose,
    bool anyDefault) {
  if (anyDefault && accounts.empty()) {
    PrintAccounts(accounts);
    return;
  }
  std::set<std::string> printed;
  for (const mailclient::MailAccount& account : accounts) {
    const mailclient::AccountSignatures chosen = choose(account);
    const std::string where = "Account " + account.name + " in profile " + State.ProfileName;
    if (!chosen.newMessages.empty() && printed.insert(where + " new").second)
      Print(where + ": " + chosen.newMessages + " for new messages", false);
    if (!chosen.replies.empty() && printed.insert(where + " reply").second)
      Print(where + ": " + chosen.replies + " for replies and forwards", false);
  }
  out_ << std::flush;
}

std::vector<std::string> TForm1::RulesRecord() {
  std::vector<std::string> names;
  const auto key = State.Registry->Open(platform::RegistryRoot::CurrentUser, kOwnKey);
  if (!key || key->ValueType(kRecordValue) != platform::RegistryValueType::Text) return names;
  const std::string text = key->ReadString(kRecordValue);
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(kRecordSeparator, start)) != std::string::npos; start = end + 1) {
    std::string name = text.substr(start, end - start);
    if (!name.empty() && !Contains(names, name)) names.push_back(std::move(name));
  }
  return names;
}

// A record that already says the same is left as it is, so that a logon with nothing
// new writes nothing.
void TForm1::WriteRulesRecord(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += name + kRecordSeparator;
  auto key = State.Registry->Open(platform::RegistryRoot::CurrentUser, kOwnKey);
  if (key && key->ValueType(kRecordValue) == platform::RegistryValueType::Text &&
      key->ReadString(kRecordValue) == text)
    return;
  if (!key) {
    key = State.Registry->Open(platform::RegistryRoot::CurrentUser, "");
    for (const char* name : kOwnKeyNames) {
      if (key) key = key->CreateSubKey(name);
    }
  }
  if (!key)
    throw std::runtime_error(std::string("Could not open the registry key HKEY_CURRENT_USER") + kOwnKey);
  key->WriteString(kRecordValue, text);
}
