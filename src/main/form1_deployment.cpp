// The updates: a template (or the templates a rules file chooses) deployed into the
// signature folder and the mail client's settings made to name it. Both modes take
// the same steps: begin (the turn, or a preview's checks), read the templates, one
// search for the user's entry, a staged deployment per template, one settings step,
// the closing lines.
#include <algorithm>
#include <stdexcept>

#include "directory/ldap_filter.h"
#include "main/form1.h"
#include "main/own_key.h"
#include "main/template_job.h"
#include "main/user_values.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "platform/processes.h"
#include "signature/staged_signature.h"
#include "signature/user_photo.h"
#include "text/ascii.h"

namespace {

constexpr const char* kOutlook = "outlook.exe";

// The attribute of Exchange that names, on the user's entry, the mailboxes the user may
// send as and that Outlook opens beside the user's own.
constexpr const char* kDelegatedMailboxes = "msExchDelegateListBL";

}  // namespace

void TForm1::RunUpdate() {
  const char separator = platform::PathSeparator();
  const TemplateLocation location = options_.path ? SplitTemplatePath(*options_.path, separator)
                                                  : DefaultTemplateLocation(session_.StartDir());
  const std::string templateFile = location.File(".htm");
  if (!platform::FileExists(templateFile))
    throw RunFailure(EventKind::TemplateMissing, "Could not find template file: " + templateFile);

  BeginDeployment({location});
  TemplateJob job(location, !options_.noPlainText);
  // A template that names a mailbox's value, or all with /PERMAILBOX, goes once per
  // mailbox, as in a rules run.
  const bool perMailbox = options_.perMailbox || job.NamesMailboxValues();
  std::vector<mailclient::MailAccount> accounts;
  const MailboxLookup lookup = perMailbox ? MailboxesToLookUp(accounts) : MailboxLookup();
  RunEntries entries;
  UserValues values(options_, *defaults_, entries);
  const std::vector<std::string> names = job.PlaceholderNames(SignatureFolder());
  ConnectDirectory(names, {}, lookup, entries, values);
  directory_.Close();
  const std::vector<MailboxCopy> mailboxes =
      perMailbox ? MailboxCopies(accounts, entries) : std::vector<MailboxCopy>();
  const std::vector<std::unique_ptr<UserValues>> mailboxValues = MailboxValues(mailboxes, names, entries);
  std::vector<std::string> copies;
  for (const MailboxCopy& mailbox : mailboxes)
    copies.push_back(MailboxCopyName(location.name, mailbox.address));
  const std::vector<std::string> recorded = RecordPathCopies(location.name, copies);
  std::vector<std::string> placeholders;  // each name once, for the preview's lines
  if (clients_.outlook || options_.preview) {
    if (!perMailbox) DeployJob(job, values, placeholders);
    for (std::size_t m = 0; m < mailboxes.size(); ++m)
      DeployJob(job, *mailboxValues[m], placeholders, nullptr, copies[m]);
  }
  RemovePathCopies(location.name, recorded, copies);

  // Each account takes the copy of its own mailbox, and none where it has none; the
  // common settings that of the first mailbox.
  const auto copiesOf = [&](const mailclient::MailAccount& account) {
    for (std::size_t m = 0; m < mailboxes.size(); ++m) {
      if (mailboxes[m].account && mailboxes[m].account->key == account.key)
        return mailclient::AccountSignatures{copies[m], options_.reply ? copies[m] : std::string()};
    }
    return mailclient::AccountSignatures{};
  };
  const std::string common = copies.empty() ? std::string() : copies.front();
  std::vector<mailclient::MailAccount> planned;  // as the last plan read them
  const auto plan = [&] {
    if (!clients_.outlook) return std::vector<mailclient::PlannedValue>{};
    if (!perMailbox)
      return mailclient::PlanUpdate(*registry_, outlook_.version, outlook_.profile, location.name,
                                    options_.apply, options_.reply, options_.force,
                                    options_.apply ? &planned : nullptr);
    return mailclient::PlanChosenDefaults(
        *registry_, outlook_.version, outlook_.profile,
        [&](const mailclient::MailAccount& account) {
          return options_.apply ? copiesOf(account) : mailclient::AccountSignatures{};
        },
        options_.force ? common : std::string(), options_.force && options_.reply ? common : std::string());
  };
  const std::vector<mailclient::PlannedValue> settings = clients_.outlook ? SettleSettings(plan) : plan();
  // The accounts' values and the common settings are written apart, each after the
  // line that says so, so that a failure's "ERROR: " line follows the right one.
  if (options_.apply && clients_.outlook) {
    Print("Applying Signature to Outlook");
    if (options_.preview || perMailbox)
      planned = mailclient::SignatureAccounts(*registry_, outlook_.version, outlook_.profile);
    mailclient::WritePlannedValues(*registry_, settings, mailclient::PlannedValue::Scope::Accounts);
    if (perMailbox) {
      PrintAccountDefaults(planned, copiesOf, true);
    } else {
      PrintAccounts(planned);
    }
  }
  if (options_.force && clients_.outlook) Print("Forcing Signature");
  mailclient::WritePlannedValues(*registry_, settings, mailclient::PlannedValue::Scope::Common);
  std::vector<ThunderbirdSignature> signatures;
  if (!perMailbox) signatures.push_back({location, location.name, &values});
  for (std::size_t m = 0; m < mailboxes.size(); ++m)
    signatures.push_back({location, copies[m], mailboxValues[m].get()});
  const auto chosen = [&](const std::string& email) {
    const std::string signature = perMailbox ? CopyFor(location.name, mailboxes, email) : location.name;
    return mailclient::AccountSignatures{signature, options_.reply ? signature : std::string()};
  };
  UpdateThunderbird(signatures, chosen, options_.apply || options_.force);
  FinishDeployment(plan, placeholders, values, nullptr, mailboxValues);
}

std::string TForm1::PreviewTarget(const std::string& name) const {
  std::string folder = *options_.preview;
  if (folder.back() == platform::PathSeparator()) folder.pop_back();
  return folder + platform::PathSeparator() + name;
}

// A preview leaves the signature folder alone; it only checks where it writes.
void TForm1::BeginDeployment(const std::vector<TemplateLocation>& locations) {
  if (!options_.preview) return TakeTurn();
  for (const TemplateLocation& location : locations) {
    const std::string target = PreviewTarget(location.name);
    if (FoldersOverlap(target, location.folder))
      throw std::runtime_error("Preview folder " + target + " overlaps the template folder " +
                               location.folder);
    std::string signatures = SignatureFolder();
    signatures.pop_back();
    if (FoldersOverlap(target, signatures))
      throw std::runtime_error("Preview folder " + target + " overlaps the signature folder " + signatures);
  }
}

// The attributes of each kind of entry that `placeholders` ask of the directory: not the
// names a /VALUE- switch settles, nor those no attribute can have ("%%").
EntryAttributes TForm1::AttributesToAsk(const std::vector<std::string>& placeholders) const {
  std::vector<std::string> unsettled;
  std::copy_if(placeholders.begin(), placeholders.end(), std::back_inserter(unsettled),
               [&](const std::string& name) { return !options_.Value(name); });
  EntryAttributes byEntry = AttributesByEntry(unsettled);
  for (std::vector<std::string>* names : {&byEntry.user, &byEntry.managers, &byEntry.mailboxes})
    std::erase_if(*names, [](const std::string& name) { return !IsPlainAttributeName(name); });
  return byEntry;
}

TForm1::DirectoryEntry TForm1::ConnectDirectory(const std::vector<std::string>& placeholders,
                                                const std::vector<std::string>& conditionAttributes,
                                                const MailboxLookup& mailboxes, RunEntries& entries,
                                                UserValues& values) {
  DirectoryEntry entry;
  entry.domain = options_.domain ? *options_.domain : LogonDomain();
  if (entry.domain.empty()) throw RunFailure(EventKind::DirectoryUnreachable, "Could not determine domain");
  Print("Connecting to " + entry.domain);
  const std::string searchAttribute = options_.searchAttribute ? *options_.searchAttribute : "sAMAccountName";
  const EntryAttributes byEntry = AttributesToAsk(placeholders);
  std::vector<std::string> asked = byEntry.user;
  AddNamesOnce(asked, conditionAttributes);
  const bool findMailboxes = mailboxes.wanted || !byEntry.mailboxes.empty();
  if (findMailboxes) AddNamesOnce(asked, {kDelegatedMailboxes});
  std::string searched;  // the value the entry's search attribute must hold
  try {
    directory_.Open(entry.domain);
    // A search by principal name or mail address takes the whole user@realm form; a
    // login named by /USER is taken as given.
    const bool byPrincipal = SearchesByPrincipalName(searchAttribute) && !options_.user;
    searched = byPrincipal ? session_.CurrentUserPrincipalName() : userName_;
    entry.found = directory_.ReadEntry(searchAttribute, searched, asked);
    if (entry.found)
      ReadOtherEntries(byEntry, findMailboxes ? mailboxes.addresses : std::vector<std::string>(),
                       findMailboxes, entries);
  } catch (const DirectoryAnswerTooLarge& failure) {
    throw RunFailure(EventKind::DirectoryUnreachable, failure.what());
  } catch (const std::exception& failure) {
    throw RunFailure(EventKind::DirectoryUnreachable,
                     "Could not connect to directory " + entry.domain + ": " + failure.what());
  }
  for (const std::string& attribute : directory_.OversizedAttributes()) {
    Print("WARNING: The directory value of " + attribute + " is over " +
              std::to_string(kMaxDirectoryValueBytes / 1024) + " KB and counts as empty",
          EventKind::ValueIgnored);
  }
  // Each photo placeholder once, whatever its letter case.
  std::vector<std::string> photos;
  for (const std::string& name : placeholders) {
    const bool repeated = std::any_of(photos.begin(), photos.end(), [&](const std::string& photo) {
      return text::AsciiEqualIgnoringCase(photo, name);
    });
    if (signature::IsPhotoAttribute(name) && !repeated) photos.push_back(name);
  }
  values.ReadPhotos(
      photos, [this](const std::string& warning) { Print("WARNING: " + warning, EventKind::PhotoIgnored); });
  Print("Current user is " + userName_);
  // Without the entry a signature would be filled from the defaults alone: a wrong
  // /SEARCH would then blank every user's name. Only a run that asks the directory
  // nothing goes on.
  const bool asksAny = !asked.empty() || !byEntry.managers.empty() || !byEntry.mailboxes.empty();
  if (!entry.found && asksAny)
    throw RunFailure(EventKind::NoDirectoryEntry, "No directory entry for " + userName_ + " (searched " +
                                                      searchAttribute + "=" + searched + " under " +
                                                      directory_.SearchBase() + ")");
  if (!entry.found) Print("WARNING: No directory entry for " + userName_);
  return entry;
}

// After the user's entry: one search for every mailbox (those of `addresses` and those
// the directory delegates to the user), then one read per distinct manager that a value
// names, the user's and the mailboxes' alike.
void TForm1::ReadOtherEntries(const EntryAttributes& byEntry, const std::vector<std::string>& addresses,
                              bool findMailboxes, RunEntries& entries) {
  entries.user = *directory_.Entry();
  if (findMailboxes) {
    std::vector<std::string> attributes = byEntry.mailboxes;
    entries.mailboxes =
        directory_.FindMailboxes(addresses, directory_.ReadValues(kDelegatedMailboxes), attributes);
  }
  if (!byEntry.namesManager) return;
  std::vector<std::string> managers;
  const auto add = [&](const FetchedEntry& of) {
    if (std::string dn = of.Attribute("manager"); !dn.empty()) managers.push_back(std::move(dn));
  };
  add(*entries.user);
  for (const FetchedEntry& mailbox : entries.mailboxes) add(mailbox);
  entries.managers = directory_.ReadEntries(managers, byEntry.managers);
}

// The new signature is built in a staging folder and moved into place only once every
// file is rewritten, so a failure before that leaves the live one as it was. A preview
// deploys it the same way, into its own folder instead. A real run reports the
// deployment only when it changes the signature: its lines are held until the staged
// signature has been compared with the live one (and printed at once when a failure
// ends the run, so that the "ERROR: " line follows them as ever); when the two are the
// same, one line says so in their place.
void TForm1::DeployJob(TemplateJob& job, UserValues& values, std::vector<std::string>& placeholders,
                       const signature::Inserts* inserts, const std::string& copy) {
  const bool preview = options_.preview.has_value();
  const std::string& name = copy.empty() ? job.Name() : copy;
  const std::string folder = preview ? PreviewTarget(name) + platform::PathSeparator() : SignatureFolder();
  if (preview) {
    std::vector<std::string> names = job.TemplatePlaceholderNames();
    for (std::size_t i = 0; inserts && i < names.size(); ++i) {
      if (const signature::InsertFragment* fragment = inserts->InForce(names[i])) {
        for (const std::string& name : fragment->PlaceholderNames()) names.push_back(name);
      }
    }
    for (const std::string& name : names) {
      if (std::find(placeholders.begin(), placeholders.end(), name) == placeholders.end())
        placeholders.push_back(name);
    }
  }
  std::vector<std::string> lines;
  const auto report = [&](const std::string& line) {
    if (preview) {
      Print(line);
    } else {
      lines.push_back(line);
    }
  };
  bool swapped = false;
  try {
    report("Creating signature files in " + (preview ? PreviewTarget(name) : folder + name));
    swapped = copy.empty() ? job.Deploy(folder, values, report, inserts)
                           : job.DeployCopy(folder, copy, values, report, inserts);
  } catch (const std::exception& failure) {
    for (const std::string& line : lines) Print(line, false);  // the "ERROR: " line follows
    if (dynamic_cast<const signature::TemplateError*>(&failure)) throw;
    throw RunFailure(EventKind::WriteFailed, failure.what());
  }
  if (!preview) ++(swapped ? tally_.deployed : tally_.unchanged);
  if (!preview && !swapped) lines = {"Signature unchanged"};
  for (std::size_t i = 0; i < lines.size(); ++i) Print(lines[i], i + 1 == lines.size());
}

// Outlook is closed only when a registry value must change (and, with /NOCLOSE, not
// even then: the values wait for a run that finds it stopped): it reads the signature
// files whenever a message is composed, so new files alone need no restart, and closing
// it costs the user a draft in progress. The values are planned again once it is
// closed, as it may write its settings while it closes; when none was running, the
// first plan stands. Values already holding what the run would write are not written
// again.
std::vector<mailclient::PlannedValue> TForm1::SettleSettings(
    const std::function<std::vector<mailclient::PlannedValue>()>& plan) {
  if (options_.preview) return {};
  std::vector<mailclient::PlannedValue> settings = plan();
  const bool change =
      std::any_of(settings.begin(), settings.end(), [](const mailclient::PlannedValue& value) {
        return value.change != mailclient::PlannedValue::Change::Unchanged;
      });
  if (!change) {
    Print("Outlook left running: no setting changed", false);
    return Counted(std::move(settings));
  }
  std::vector<platform::ProcessEntry> running;
  session_.ListProcesses(running, kOutlook);
  if (running.empty()) return Counted(std::move(settings));
  if (options_.noClose) {
    Print("WARNING: Outlook is running: the default signature is set at the next logon",
          EventKind::OutlookRunning);
    return {};
  }
  Print("Closing Outlook");
  Report(EventKind::OutlookClosed, "Closing Outlook");
  const std::size_t forced = session_.ForcedEnds();
  session_.KillAllProcesses(kOutlook);
  if (session_.ForcedEnds() > forced)
    Print("WARNING: Outlook did not close within " + std::to_string(kCloseWaits.asked.count() / 1000) +
              " seconds and was ended",
          EventKind::OutlookEnded);
  return Counted(plan());
}

std::vector<mailclient::PlannedValue> TForm1::Counted(std::vector<mailclient::PlannedValue> settings) {
  tally_.settings += static_cast<int>(std::count_if(settings.begin(), settings.end(), [](const auto& value) {
    return value.change != mailclient::PlannedValue::Change::Unchanged;
  }));
  tally_.defaults +=
      static_cast<int>(std::count_if(settings.begin(), settings.end(), mailclient::SetsDefault));
  return settings;
}

void TForm1::FinishDeployment(const std::function<std::vector<mailclient::PlannedValue>()>& plan,
                              const std::vector<std::string>& placeholders, UserValues& values,
                              const signature::Inserts* inserts,
                              const std::vector<std::unique_ptr<UserValues>>& mailboxValues) {
  // Recorded with the deployment only: a run that failed before it touched nothing.
  // A record that cannot be written costs no more than the warning again next time.
  try {
    if (noMailClientNote_) NoteNoMailClient(*registry_, platform::MachineName(), *noMailClientNote_);
  } catch (const std::runtime_error&) {
  }
  SaveRegistry();
  if (options_.preview) {
    PrintPlannedSettings(plan());
    for (const std::string& line : thunderbirdPreview_) Print(line, false);
    // A mailbox's values differ by mailbox: they follow, once for each.
    std::vector<std::string> own;
    std::vector<std::string> perMailbox;
    for (const std::string& name : placeholders)
      (mailboxValues.empty() || !NamesMailboxValue({name}) ? own : perMailbox).push_back(name);
    PrintPlaceholderValues(own, values, inserts);
    for (const auto& mailbox : mailboxValues) PrintPlaceholderValues(perMailbox, *mailbox, inserts);
  }
  Print(Outcome());
}

// A logon script or a fleet's log reads the last line alone: it must not claim a
// default that /NOCLOSE left for later, or a change where the signature was already
// as the run would make it.
std::string TForm1::Outcome() const {
  if (options_.preview) {
    std::string folder = *options_.preview;
    if (folder.size() > 1 && folder.back() == platform::PathSeparator()) folder.pop_back();
    return "Preview written to " + folder;
  }
  if (tally_.defaults > 0) return "Signature Applied";
  if (tally_.deployed > 0 || tally_.removed > 0 || tally_.settings > 0) return "Signatures deployed";
  return "Nothing changed";
}
