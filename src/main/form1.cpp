// The run sequence: banner, help, the mail client's version, then exactly one of the
// three modes (extract, remove, update). Every stage is called in a fixed order. Every
// line the program prints is printed here. A failure anywhere is an exception that ends
// the run in one place, RunJob, with "ERROR: " + its message and exit status 1, so a
// logon script or deployment tool always sees a failure as a failure.
#include "main/form1.h"

#include <algorithm>
#include <array>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "main/template_path.h"
#include "platform/event_log.h"
#include "platform/file_system.h"
#include "platform/memory.h"
#include "platform/paths.h"
#include "signature/placeholders.h"
#include "signature/rewrite.h"
#include "signature/signature_folders.h"
#include "text/ascii.h"

namespace {

constexpr std::array<const char*, 8> kUsage = {
    "USAGE: Pennrove /PATH:<path> /DOMAIN:<domain> /SEARCH:<attribute> /PROFILE:<name> /APPLY "
    "/REPLY /FORCE /DELETE:<name> /VALUE-name:<value> /EXTRACT:<name>",
    "All values are optional. Read documentation for how to use them.",
    "Applying a template example:",
    "Example: pennrove /PATH:c:\\signatures\\tamsworth\\ /APPLY",
    "Deleting a template:",
    "Example: pennrove /delete:tamsworth",
    "Extracting a template: ",
    "Example: pennrove /extract:l:\\templates\\tamsworth",
};

// After the usage text: the full version, the switches of a preview and the rules file.
constexpr std::array<const char*, 6> kMoreUsage = {
    "Version " PENNROVE_VERSION_FULL,
    "Preview switches: /PREVIEW:<folder> /USER:<login>",
    "Previewing a template for another user:",
    "Example: pennrove /PATH:c:\\signatures\\tamsworth\\ /PREVIEW:c:\\preview /USER:jdoe",
    "Templates chosen by group, department and mailbox, from a rules file:",
    "Example: pennrove /RULES:\\\\server\\netlogon\\signatures\\rules.ini",
};

struct EventKind {
  const char* name;
  platform::EventType type;
  std::uint32_t identifier;
};

constexpr std::array<EventKind, 5> kEventKinds = {{
    {"INFORMATION", platform::EventType::Information, 1},
    {"ERROR", platform::EventType::Error, 2},
    {"WARNING", platform::EventType::Warning, 3},
    {"AUDITSUCCESS", platform::EventType::AuditSuccess, 4},
    {"AUDITFAILURE", platform::EventType::AuditFailure, 5},
}};

// The source of the program's event-log entries. The installer registers it with the
// program as its message file, whose message table gives each identifier above.
constexpr const char* kEventSource = "Pennrove";

}  // namespace

TForm1::TForm1(std::vector<std::string> arguments, std::ostream& out, std::string eventLogTarget)
    : QuibUtil1(std::move(arguments)), out_(out), eventLogTarget_(std::move(eventLogTarget)) {}

// Every "ERROR: " and "WARNING: " line also becomes an event-log entry of its kind, so
// that an administrator finds on the machine what a hidden logon script printed. A
// preview leaves no trace there, as nowhere else.
void TForm1::Print(const std::string& line, bool flush) {
  out_ << line << '\n';
  if (flush) out_ << std::flush;
  for (const std::string_view kind : {"ERROR", "WARNING"}) {
    if (line.starts_with(kind) && line.compare(kind.size(), 2, ": ") == 0) {
      if (!QuibUtil1.FindSwitch("PREVIEW").found) LogEvent(std::string(kind), line.substr(kind.size() + 2));
      return;
    }
  }
}

int TForm1::RunJob() {
  // Lines that follow one another at once reach the console in one write, with the
  // last of them: a write to a pipe wakes its reader each time.
  Print("Tamsworth's Pennrove - Outlook Signature Updater", false);
  Print("Version " PENNROVE_VERSION_SHORT " - Copyright (c) Tamsworth. All rights reserved.", false);
  Print("");
  if (QuibUtil1.FindSwitch("?").found || QuibUtil1.FindSwitch("help").found) {
    for (const char* line : kUsage) Print(line);
    for (const char* line : kMoreUsage) Print(line);
    return 0;
  }
  for (const std::string& argument : QuibUtil1.UnknownSwitches())
    Print("WARNING: Unknown switch " + argument);
  int status = 0;
  try {
    const SwitchResult extract = QuibUtil1.FindSwitch("EXTRACT");
    const SwitchResult remove = QuibUtil1.FindSwitch("DELETE");
    ReadPreviewSwitches(!extract.found && !remove.found);
    State.Registry = platform::OpenUserRegistry();
    ReadOutlookVersion();
    // After the registry store is read: a large one readies more memory of its own,
    // which then serves here too. Removing and extracting need little.
    if (!extract.found && !remove.found) platform::ReadyMemoryForRun();
    Print("Using Outlook " + State.OutlookVersion);
    if (UsesNewOutlook()) Print("WARNING: The new Outlook does not read signature files");
    // The first logon may come before Outlook's first start, so the files still go.
    if (!extract.found && !remove.found && State.OutlookVersion.empty())
      Print("WARNING: Outlook is not installed");
    const SwitchResult profile = QuibUtil1.FindSwitch("PROFILE");
    State.ProfileName = profile.found ? profile.value : DefaultProfile();
    State.DefaultsFile = std::make_unique<TDefaultsFile>(QuibUtil1.StartDir() + "Pennrove.ini");

    if (extract.found) {
      RunExtract(extract.value);
    } else if (remove.found) {
      RunRemove(remove.value);
    } else if (const SwitchResult rules = QuibUtil1.FindSwitch("RULES"); rules.found) {
      RunRules(rules.value);
    } else {
      RunUpdate();
    }
  } catch (const std::exception& failure) {
    Print("ERROR: " + std::string(failure.what()));
    status = 1;
  }
  // A run saves its registry changes once, all at once where the store needs it, when
  // its registry work is done. One that stops part-way undoes nothing: the values it
  // wrote so far stay, as they do where every write is made at once.
  try {
    if (State.Registry) State.Registry->Save();
  } catch (const std::exception& failure) {
    Print("ERROR: " + std::string(failure.what()));
    status = 1;
  }
  return status;
}

// /EXTRACT and /DELETE name a signature; without a value the signature is "template".
namespace {

std::string SignatureNameOf(const std::string& switchValue) {
  const std::string name = switchValue.empty() ? "template" : switchValue;
  if (!signature::IsValidSignatureName(name)) throw std::runtime_error("Invalid signature name: " + name);
  return name;
}

}  // namespace

void TForm1::RunExtract(const std::string& switchValue) {
  ExtractSignature(SignatureNameOf(switchValue));
  Print("Signature Extracted");
}

void TForm1::RunRemove(const std::string& switchValue) {
  const std::string name = SignatureNameOf(switchValue);
  Print("Removing " + name);
  RemoveSignatureSettings(name);
  State.Registry->Save();
  Print("Removing files");
  RemoveSignatureFiles(name);
  Print("Signature Removed");
}

void TForm1::ReadPreviewSwitches(bool update) {
  const SwitchResult preview = QuibUtil1.FindSwitch("PREVIEW");
  const SwitchResult user = QuibUtil1.FindSwitch("USER");
  // So that a logon script can never write one user's data into another's signature.
  if (user.found && !preview.found) throw std::runtime_error("/USER works only with /PREVIEW");
  if (preview.found) {
    if (!update) {
      throw std::runtime_error(std::string("/PREVIEW cannot be used with ") +
                               (QuibUtil1.FindSwitch("EXTRACT").found ? "/EXTRACT" : "/DELETE"));
    }
    if (preview.value.empty()) throw std::runtime_error("/PREVIEW needs a folder: /PREVIEW:<folder>");
    if (user.found && user.value.empty()) throw std::runtime_error("/USER needs a login: /USER:<login>");
    State.PreviewFolder = preview.value;
  }
  State.UserName = user.found ? user.value : QuibUtil1.CurrentUserName();
}

std::string TForm1::PreviewTarget() const {
  std::string folder = State.PreviewFolder;
  if (folder.back() == platform::PathSeparator()) folder.pop_back();
  return folder + platform::PathSeparator() + State.TemplateName;
}

void TForm1::RefuseOverlappingPreview() {
  const std::string target = PreviewTarget();
  if (FoldersOverlap(target, State.TemplatePath))
    throw std::runtime_error("Preview folder " + target + " overlaps the template folder " +
                             State.TemplatePath);
  std::string signatures = SignatureFolder();
  signatures.pop_back();
  if (FoldersOverlap(target, signatures))
    throw std::runtime_error("Preview folder " + target + " overlaps the signature folder " + signatures);
}

void TForm1::RunUpdate() {
  const char separator = platform::PathSeparator();
  const SwitchResult path = QuibUtil1.FindSwitch("PATH");
  const TemplateLocation location =
      path.found ? SplitTemplatePath(path.value, separator) : DefaultTemplateLocation(QuibUtil1.StartDir());
  State.TemplatePath = location.folder;
  State.TemplateName = location.name;

  const std::string templateFile = State.TemplatePath + separator + State.TemplateName + ".htm";
  if (!platform::FileExists(templateFile))
    throw std::runtime_error("Could not find template file: " + templateFile);

  const bool preview = !State.PreviewFolder.empty();
  if (preview) RefuseOverlappingPreview();

  // Runs for one signature folder take turns. Taking this run's turn completes or rolls
  // back what a killed run left there, before the directory is asked anything, so a
  // signature is whole again even when this run goes no further. A preview leaves the
  // signature folder alone.
  std::optional<signature::SignatureFolderTurn> turn;
  if (!preview) TakeSignatureFolderTurn(turn);

  ConnectDirectory(TemplateAttributeNames());

  std::vector<std::string> placeholders;  // each name once, for the preview's lines
  DeployCurrentTemplate(placeholders);

  // Outlook is closed only when a registry value must change: it reads the signature
  // files whenever a message is composed, so new files alone need no restart, and
  // closing it costs the user a draft in progress. The values are planned again once
  // it is closed, as it may write its settings while it closes (when none was running,
  // the first plan stands); those already holding what the run would write are not
  // written again. The accounts' values and the common settings are written apart,
  // each where the run always wrote them, so that a failure's "ERROR: " line comes
  // where it always came.
  const bool apply = QuibUtil1.FindSwitch("APPLY").found;
  std::vector<mailclient::PlannedValue> accountPlan;
  std::vector<mailclient::PlannedValue> commonPlan;
  // The accounts as the last plan read them: nothing has changed them since.
  std::optional<std::vector<mailclient::MailAccount>> accounts;
  if (!preview) {
    std::vector<mailclient::PlannedValue> plan =
        PlannedSettings(apply, apply ? &accounts.emplace() : nullptr);
    const bool settingsChange =
        std::any_of(plan.begin(), plan.end(), [](const mailclient::PlannedValue& value) {
          return value.change != mailclient::PlannedValue::Change::Unchanged;
        });
    if (settingsChange) {
      const bool closed = QuibUtil1.KillAllProcesses("outlook.exe");
      commonPlan = PlannedSettings(false);
      accountPlan = closed ? PlannedSettings(apply, apply ? &*accounts : nullptr) : std::move(plan);
      std::erase_if(accountPlan, [&](const mailclient::PlannedValue& value) {
        return std::find(commonPlan.begin(), commonPlan.end(), value) != commonPlan.end();
      });
    } else {
      Print("Outlook left running: no setting changed", false);
    }
  }

  if (apply) {
    Print("Applying Signature to Outlook");
    if (!accounts)
      accounts = mailclient::SignatureAccounts(*State.Registry, State.OutlookVersion, State.ProfileName);
    mailclient::WritePlannedValues(*State.Registry, accountPlan);
    PrintAccounts(*accounts);
  }
  if (QuibUtil1.FindSwitch("FORCE").found) Print("Forcing Signature");
  mailclient::WritePlannedValues(*State.Registry, commonPlan);
  State.Registry->Save();
  Print("Signature Applied");
  if (preview) {
    PrintPlannedSettings(PlannedSettings(apply));
    PrintPlaceholderValues(placeholders);
  }
}

void TForm1::ConnectDirectory(const std::vector<std::string>& attributes) {
  const SwitchResult domain = QuibUtil1.FindSwitch("DOMAIN");
  State.Domain = domain.found ? domain.value : LogonDomain();
  if (State.Domain.empty()) throw std::runtime_error("Could not determine domain");
  Print("Connecting to " + State.Domain);
  const SwitchResult search = QuibUtil1.FindSwitch("SEARCH");
  State.SearchAttribute = search.found ? search.value : "sAMAccountName";
  OpenDirectory(attributes);
  Print("Current user is " + State.UserName);
  if (!State.UserEntryFound) Print("WARNING: No directory entry for " + State.UserName);
}

void TForm1::DeployCurrentTemplate(std::vector<std::string>& placeholders) {
  const char separator = platform::PathSeparator();
  const bool preview = !State.PreviewFolder.empty();
  // The new signature is built in a staging folder and moved into place only once
  // every file is rewritten, so a failure before that leaves the live one as it was.
  // A preview deploys it the same way, into its own folder instead. A real run reports
  // the deployment only when it changes the signature: its lines are held until the
  // staged signature has been compared with the live one (and printed at once when a
  // failure ends the run, so that the "ERROR: " line follows them as ever); when the
  // two are the same, one line says so in their place.
  const std::string folder = preview ? PreviewTarget() + separator : SignatureFolder();
  std::vector<std::string> deployLines;
  const auto report = [&](const std::string& line) {
    if (preview) {
      Print(line);
    } else {
      deployLines.push_back(line);
    }
  };
  bool swapped = false;
  try {
    report("Creating signature files in " + (preview ? PreviewTarget() : folder + State.TemplateName));
    signature::StagedSignature staged = DeployTemplate(folder);
    for (const char* extension : signature::kSignatureExtensions) {
      const std::string file = staged.Folder() + State.TemplateName + extension;
      if (!platform::FileExists(file)) continue;
      if (preview) {
        for (std::string& name : signature::PlaceholderNames(file, memo1)) {
          if (std::find(placeholders.begin(), placeholders.end(), name) == placeholders.end())
            placeholders.push_back(std::move(name));
        }
      }
      report("ReWriting " + State.TemplateName + extension);
      RewriteSignatureFile(staged.Folder(), extension);
    }
    swapped = staged.Commit();
  } catch (...) {
    for (const std::string& line : deployLines) Print(line, false);  // the "ERROR: " line follows
    throw;
  }
  if (!preview && !swapped) deployLines = {"Signature unchanged"};
  for (std::size_t i = 0; i < deployLines.size(); ++i) Print(deployLines[i], i + 1 == deployLines.size());
}

void TForm1::LogEvent(const std::string& kind, const std::string& message) {
  for (const EventKind& entry : kEventKinds) {
    if (text::AsciiEqualIgnoringCase(kind, entry.name)) {
      platform::EventLogWriter writer(kEventSource, eventLogTarget_);
      // A log that refuses the entry changes nothing: the run goes on as when it was
      // written, and its lines on the console stand.
      (void)writer.Report(entry.type, entry.identifier, message);
      return;
    }
  }
}
