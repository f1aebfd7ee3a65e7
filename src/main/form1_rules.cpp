// The update of the "RULES" switch: one logon script for a whole organisation. The
// rules file and every template it names are checked before anything is touched; the
// user's entry (with the attributes the conditions read) comes from the one search of
// an update, the user's groups from at most two more. Every applying template is then
// deployed as "PATH" deploys its one, each with its own staging and swap, and each
// mail account takes as its defaults the first applying sections that name it.
//
// pennrove records the names of the signatures it deployed this way in the value
// "Rules Signatures" of its own key, so that a later run removes those that no
// section applies to any more, as "DELETE" removes a signature, and never a signature
// the user made or "PATH" deployed.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <unordered_map>

#include "main/form1.h"
#include "main/own_key.h"
#include "main/rules_file.h"
#include "main/rules_plan.h"
#include "main/template_job.h"
#include "main/template_path.h"
#include "main/user_values.h"
#include "platform/file_system.h"
#include "platform/letter_case.h"
#include "platform/paths.h"
#include "signature/inserts.h"
#include "signature/signature_folders.h"
#include "signature/user_photo.h"
#include "text/ascii.h"

namespace {

// The value of pennrove's own key that records the signatures deployed through the
// rules: their names, each followed by "*", a character no signature name holds.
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

std::int64_t LocalNow() {
  const std::time_t now = std::time(nullptr);
  const std::tm local = *std::localtime(&now);
  const std::chrono::year_month_day date{std::chrono::year(local.tm_year + 1900),
                                         std::chrono::month(static_cast<unsigned>(local.tm_mon + 1)),
                                         std::chrono::day(static_cast<unsigned>(local.tm_mday))};
  return std::int64_t{std::chrono::sys_days(date).time_since_epoch().count()} * 24 * 60 + local.tm_hour * 60 +
         local.tm_min;
}

// Every template is checked, whether it applies to this user or not, so that a fault
// in the file shows at the first logon of anyone.
std::vector<TemplateLocation> RulesTemplates(const std::vector<RulesSection>& sections,
                                             const std::string& file) {
  const char separator = platform::PathSeparator();
  std::vector<TemplateLocation> locations;
  std::unordered_map<std::string, std::size_t> names;  // each template's name, folded, with its section
  for (const RulesSection& section : sections) {
    const TemplateLocation location = SplitTemplatePath(TemplateFolderOf(section.path, file), separator);
    const auto fault = [&](const std::string& what) {
      return RulesError(RulesFault(file, section.name, section.pathLine, what));
    };
    if (!section.insert.empty()) {  // a fragment: RulesFragments reads it
      locations.push_back(location);
      continue;
    }
    if (!signature::IsValidSignatureName(location.name))
      throw fault("Invalid signature name: " + location.name);
    const std::string templateFile = location.File(".htm");
    if (!platform::FileExists(templateFile)) throw fault("Could not find template file: " + templateFile);
    const auto [earlier, fresh] = names.emplace(platform::FoldedCase(location.name), locations.size());
    if (!fresh)
      throw fault("the template " + location.name + " is deployed by section [" +
                  sections[earlier->second].name + "] too");
    locations.push_back(location);
  }
  return locations;
}

// The fragment of every insert section (none for a signature's), read before anything
// is touched, as the templates are checked. A fragment that names an insert is refused:
// an insert goes one level deep.
std::vector<std::optional<signature::InsertFragment>> RulesFragments(
    const std::vector<RulesSection>& sections, const std::vector<TemplateLocation>& locations,
    const std::string& file) {
  signature::Inserts names;
  for (const RulesSection& section : sections) {
    if (!section.insert.empty()) names.Add(section.insert, nullptr);
  }
  std::vector<std::optional<signature::InsertFragment>> fragments(sections.size());
  for (std::size_t i = 0; i < sections.size(); ++i) {
    if (sections[i].insert.empty()) continue;
    const auto fault = [&](const std::string& what) {
      return RulesError(RulesFault(file, sections[i].name, sections[i].pathLine, what));
    };
    try {
      fragments[i].emplace(locations[i].folder, locations[i].name);
    } catch (const std::runtime_error& failure) {
      throw fault(failure.what());
    }
    for (const std::string& name : fragments[i]->PlaceholderNames()) {
      if (names.Names(name))
        throw fault("the insert names the insert %" + name + "%, and inserts go one level deep");
    }
  }
  return fragments;
}

// The inserts of the run: every name an insert section gives, and for each the first
// applying section's fragment, in file order.
signature::Inserts InsertsInForce(const std::vector<RulesSection>& sections,
                                  const std::vector<std::size_t>& applying,
                                  const std::vector<std::optional<signature::InsertFragment>>& fragments) {
  signature::Inserts inserts;
  for (const RulesSection& section : sections) {
    if (!section.insert.empty()) inserts.Add(section.insert, nullptr);
  }
  for (auto i = applying.rbegin(); i != applying.rend(); ++i) {
    if (!sections[*i].insert.empty())
      inserts.Add(sections[*i].insert, &*fragments[*i], "section [" + sections[*i].name + "]");
  }
  return inserts;
}

SignatureOf TemplateSignatures(const std::vector<TemplateLocation>& locations) {
  return [&locations](std::size_t i, const mailclient::MailAccount*) { return locations[i].name; };
}

RulesDefaults DefaultsOf(const std::vector<RulesSection>& sections, const std::vector<std::size_t>& applying,
                         const SignatureOf& signatureOf, bool force) {
  RulesDefaults defaults;
  defaults.choose = [&sections, signatureOf, applying](const mailclient::MailAccount& account) {
    mailclient::AccountSignatures chosen;
    for (std::size_t i : applying) {
      if (!SectionCoversAccount(sections[i], account.name)) continue;
      if (chosen.newMessages.empty() && sections[i].newDefault) chosen.newMessages = signatureOf(i, &account);
      if (chosen.replies.empty() && sections[i].replyDefault) chosen.replies = signatureOf(i, &account);
    }
    return chosen;
  };
  for (std::size_t i : applying) {
    defaults.any = defaults.any || sections[i].newDefault || sections[i].replyDefault;
    if (force && defaults.forced.newMessages.empty() && sections[i].newDefault)
      defaults.forced.newMessages = signatureOf(i, nullptr);
    if (force && defaults.forced.replies.empty() && sections[i].replyDefault)
      defaults.forced.replies = signatureOf(i, nullptr);
  }
  return defaults;
}

void TForm1::RunRules() {
  const std::string& file = options_.modeValue;
  if (options_.path) throw std::runtime_error("/RULES cannot be used with /PATH");
  // A rules file says which of its templates go per mailbox, section by section.
  if (options_.perMailbox)
    throw std::runtime_error("/RULES cannot be used with /PERMAILBOX (a section takes PerMailbox=yes)");
  if (file.empty()) throw std::runtime_error("/RULES needs a file: /RULES:<file>");
  const std::vector<RulesSection> sections = ReadRulesFile(file);
  const std::vector<TemplateLocation> locations = RulesTemplates(sections, file);
  const std::vector<std::optional<signature::InsertFragment>> fragments =
      RulesFragments(sections, locations, file);
  std::vector<TemplateLocation> signatures;  // those of the sections that are no inserts
  for (std::size_t i = 0; i < sections.size(); ++i) {
    if (sections[i].insert.empty()) signatures.push_back(locations[i]);
  }
  BeginDeployment(signatures);

  // One search for the entry asks for the placeholders of every template and fragment
  // (which apply is known only from its answer) and for the attributes the conditions
  // read.
  std::vector<std::string> placeholders;
  std::vector<std::optional<TemplateJob>> jobs = RulesJobs(sections, locations, placeholders);
  for (const auto& fragment : fragments) {
    if (fragment) AddNamesOnce(placeholders, fragment->PlaceholderNames());
  }
  const signature::Inserts insertNames = InsertsInForce(sections, {}, fragments);
  std::erase_if(placeholders, [&](const std::string& name) { return insertNames.Names(name); });
  std::vector<std::string> conditions = ConditionAttributes(sections);
  if (NamesGroups(sections)) AddNamesOnce(conditions, {kMemberOf});
  // A template that names a mailbox's value, or whose section asks for it, is deployed
  // once per mailbox; only then are the profile's mailboxes looked up.
  std::vector<bool> perMailbox;
  for (std::size_t i = 0; i < jobs.size(); ++i)
    perMailbox.push_back(jobs[i] && (sections[i].perMailbox || jobs[i]->NamesMailboxValues()));
  MailboxLookup lookup;
  std::vector<mailclient::MailAccount> accounts;
  if (std::find(perMailbox.begin(), perMailbox.end(), true) != perMailbox.end())
    lookup = MailboxesToLookUp(accounts);
  RunEntries entries;
  UserValues values(options_, *defaults_, entries);
  std::vector<std::size_t> applying =
      ApplyingSections(sections, ConnectDirectory(placeholders, conditions, lookup, entries, values));
  directory_.Close();
  const signature::Inserts inserts = InsertsInForce(sections, applying, fragments);
  std::erase_if(applying, [&](std::size_t i) { return !sections[i].insert.empty(); });

  const bool copies =
      std::any_of(applying.begin(), applying.end(), [&](std::size_t i) { return perMailbox[i]; });
  const std::vector<MailboxCopy> mailboxes =
      copies ? MailboxCopies(accounts, entries) : std::vector<MailboxCopy>();
  std::vector<std::string> deployed;
  for (std::size_t i : applying) {
    if (!perMailbox[i]) deployed.push_back(locations[i].name);
    for (const MailboxCopy& mailbox : perMailbox[i] ? mailboxes : std::vector<MailboxCopy>())
      deployed.push_back(MailboxCopyName(locations[i].name, mailbox.address));
  }
  const std::vector<std::string> recorded = RecordDeployment(deployed);
  std::vector<std::string> previewed;  // each name once, for the preview's lines
  // Each mailbox's values, resolved once for all the templates that go per mailbox.
  const std::vector<std::unique_ptr<UserValues>> mailboxValues =
      MailboxValues(mailboxes, placeholders, entries);
  for (std::size_t i : applying) {
    if (!clients_.outlook && !options_.preview) continue;
    if (!perMailbox[i]) {
      DeployJob(*jobs[i], values, previewed, &inserts);
      continue;
    }
    for (std::size_t m = 0; m < mailboxes.size(); ++m)
      DeployJob(*jobs[i], *mailboxValues[m], previewed, &inserts,
                MailboxCopyName(locations[i].name, mailboxes[m].address));
  }
  RemoveUndeployed(recorded, deployed);

  // An account takes the copy for its own mailbox of a template that goes per mailbox,
  // and none where it has no copy; the common settings the copy of the first mailbox.
  const SignatureOf outlookSignatures = [&](std::size_t i, const mailclient::MailAccount* account) {
    if (!perMailbox[i]) return locations[i].name;
    for (const MailboxCopy& mailbox : mailboxes) {
      if (account == nullptr || (mailbox.account && mailbox.account->key == account->key))
        return MailboxCopyName(locations[i].name, mailbox.address);
    }
    return std::string();
  };
  const RulesDefaults defaults = DefaultsOf(sections, applying, outlookSignatures, options_.force);
  const auto plan = [&] {
    if (!clients_.outlook) return std::vector<mailclient::PlannedValue>{};
    return mailclient::PlanChosenDefaults(*registry_, outlook_.version, outlook_.profile, defaults.choose,
                                          defaults.forced.newMessages, defaults.forced.replies);
  };
  if (clients_.outlook) {
    mailclient::WritePlannedValues(*registry_, SettleSettings(plan));
    PrintAccountDefaults(mailclient::SignatureAccounts(*registry_, outlook_.version, outlook_.profile),
                         defaults.choose, defaults.any);
  }
  if (options_.force && clients_.outlook) Print("Forcing Signature");
  // Thunderbird takes the same signatures; an identity the copy for its own address.
  std::vector<ThunderbirdSignature> applied;
  for (std::size_t i : applying) {
    if (!perMailbox[i]) applied.push_back({locations[i], locations[i].name, &values});
    for (std::size_t m = 0; perMailbox[i] && m < mailboxes.size(); ++m)
      applied.push_back(
          {locations[i], MailboxCopyName(locations[i].name, mailboxes[m].address), mailboxValues[m].get()});
  }
  const SignatureOf identitySignatures = [&](std::size_t i, const mailclient::MailAccount* account) {
    if (!perMailbox[i]) return locations[i].name;
    return account == nullptr ? std::string() : CopyFor(locations[i].name, mailboxes, account->Address());
  };
  const RulesDefaults own = DefaultsOf(sections, applying, identitySignatures, options_.force);
  const auto choose = [&](const std::string& email) {
    return own.choose(mailclient::MailAccount{"", email, {}});
  };
  UpdateThunderbird(applied, choose, true, &inserts);
  FinishDeployment(plan, previewed, values, &inserts, mailboxValues);
}

// The record names every signature this run deploys before the first is deployed, so
// that one a failed run leaves behind is still known as pennrove's. Returns the record
// as it was; a preview records nothing.
std::vector<std::string> TForm1::RecordDeployment(const std::vector<std::string>& deployed) {
  if (options_.preview) return {};
  const std::vector<std::string> recorded = RulesRecord();
  std::vector<std::string> both = recorded;
  AddNamesOnce(both, deployed);
  WriteRulesRecord(both);
  SaveRegistry();
  return recorded;
}

// The signatures of the record that no section deploys any more go, as "DELETE"
// removes a signature; the record then names those deployed.
void TForm1::RemoveUndeployed(const std::vector<std::string>& recorded,
                              const std::vector<std::string>& deployed) {
  if (options_.preview) return;
  for (const std::string& name : recorded) {
    if (!Contains(deployed, name) && signature::IsValidSignatureName(name)) RemoveSignature(name, deployed);
  }
  WriteRulesRecord(deployed);
  SaveRegistry();
}

// A job for every section's template, each adding its placeholder names (and, for a
// form the template lacks, the live file's) to `placeholders`, each once.
// An insert's section has no job.
std::vector<std::optional<TemplateJob>> TForm1::RulesJobs(const std::vector<RulesSection>& sections,
                                                          const std::vector<TemplateLocation>& locations,
                                                          std::vector<std::string>& placeholders) {
  std::vector<std::optional<TemplateJob>> jobs(locations.size());
  for (std::size_t i = 0; i < locations.size(); ++i) {
    if (!sections[i].insert.empty()) continue;
    const bool plainText = !options_.noPlainText && sections[i].plainText;
    AddNamesOnce(placeholders, jobs[i].emplace(locations[i], plainText).PlaceholderNames(SignatureFolder()));
  }
  return jobs;
}

// The sections that apply to the user, each with the line that says so; the user's
// groups come from at most two more searches, and only when a section names a group. A
// preview names each group of the file that the directory lacks, from the same answer.
std::vector<std::size_t> TForm1::ApplyingSections(const std::vector<RulesSection>& sections,
                                                  const DirectoryEntry& entry) {
  UserFacts user;
  user.now = options_.date ? *options_.date : LocalNow();
  user.entryFound = entry.found;
  user.dn = directory_.ReadAttribute("dn");
  user.values = [this](const std::string& attribute) { return directory_.ReadValues(attribute); };
  if (NamesGroups(sections) && user.entryFound) {
    try {
      user.groups = GroupSet(directory_.ReadGroups(GroupsToLookUp(sections)));
    } catch (const DirectoryAnswerTooLarge& failure) {
      throw RunFailure(EventKind::DirectoryUnreachable, failure.what());
    } catch (const std::exception& failure) {
      throw std::runtime_error("Could not connect to directory " + entry.domain + ": " + failure.what());
    }
    const std::optional<std::vector<std::string>> found = directory_.NamedGroupsFound();
    if (options_.preview && found) {
      for (const std::string& warning : UnknownGroupWarnings(sections, GroupSet(*found), options_.modeValue))
        Print("WARNING: " + warning);
    }
  }
  std::vector<std::size_t> applying;
  bool anySignature = false;
  std::set<std::string> inserted;  // the insert names in force so far, folded
  for (std::size_t i = 0; i < sections.size(); ++i) {
    if (!SectionApplies(sections[i], user)) continue;
    applying.push_back(i);
    if (!sections[i].insert.empty()) {
      // The first section in force for a name is its insert; later ones wait their turn.
      if (inserted.insert(text::AsciiLowerCase(sections[i].insert)).second)
        Print("Insert " + sections[i].name + " applies");
      continue;
    }
    anySignature = true;
    Print("Template " + sections[i].name + " applies");
  }
  if (!anySignature) Print("WARNING: No signature applies to " + userName_, EventKind::NoSignatureApplies);
  return applying;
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
    const std::string where = "Account " + account.name + " in profile " + outlook_.profile;
    if (!chosen.newMessages.empty() && printed.insert(where + " new").second)
      Print(where + ": " + chosen.newMessages + " for new messages", false);
    if (!chosen.replies.empty() && printed.insert(where + " reply").second)
      Print(where + ": " + chosen.replies + " for replies and forwards", false);
  }
  out_ << std::flush;
}

std::vector<std::string> TForm1::RulesRecord() { return ReadOwnRecord("", kRecordValue); }

void TForm1::WriteRulesRecord(const std::vector<std::string>& names) {
  WriteOwnRecord("", kRecordValue, names);
}

std::vector<std::string> TForm1::ReadOwnRecord(const std::string& subkey, const std::string& value) {
  std::vector<std::string> names;
  const auto key = OpenOwnKey(*registry_, subkey);
  if (!key || key->ValueType(value) != platform::RegistryValueType::Text) return names;
  const std::string text = key->ReadString(value);
  std::size_t start = 0;
  for (std::size_t end; (end = text.find(kRecordSeparator, start)) != std::string::npos; start = end + 1) {
    std::string name = text.substr(start, end - start);
    if (!name.empty() && !Contains(names, name)) names.push_back(std::move(name));
  }
  return names;
}

// A record that already says the same is left as it is, so that a logon with nothing
// new writes nothing; one below its own subkey that names nothing goes.
void TForm1::WriteOwnRecord(const std::string& subkey, const std::string& value,
                            const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += name + kRecordSeparator;
  auto key = OpenOwnKey(*registry_, subkey);
  if (key && key->ValueType(value) == platform::RegistryValueType::Text && key->ReadString(value) == text)
    return;
  if (!subkey.empty() && names.empty()) {
    if (key) key->DeleteValue(value);
    return;
  }
  if (!key) key = MakeOwnKey(*registry_, subkey);
  key->WriteString(value, text);
}
