// The run sequence: banner, help, the mail client's version, then exactly one of the
// three modes (extract, remove, update). Every stage is called in a fixed order. Every
// line the program prints is printed here. A failure anywhere is an exception that ends
// the run in one place, RunJob, with "ERROR: " + its message and exit status 1, so a
// logon script or deployment tool always sees a failure as a failure.
#include "main/form1.h"

#include <array>
#include <exception>
#include <stdexcept>

#include "main/template_path.h"
#include "platform/ascii.h"
#include "platform/event_log.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "signature/rewrite.h"
#include "signature/signature_folders.h"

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

// A missing template: the one failure that also goes to the event log, so that an
// administrator sees on the machine that a logon script points at no template.
class TemplateMissing : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace

TForm1::TForm1(std::vector<std::string> arguments, std::ostream& out, std::string eventLogTarget)
    : QuibUtil1(std::move(arguments)), out_(out), eventLogTarget_(std::move(eventLogTarget)) {}

void TForm1::Print(const std::string& line) { out_ << line << '\n' << std::flush; }

int TForm1::RunJob() {
  Print("Tamsworth's Pennrove - Outlook Signature Updater");
  Print("Version " PENNROVE_VERSION_SHORT " - Copyright (c) Tamsworth. All rights reserved.");
  Print("");
  if (QuibUtil1.FindSwitch("?").found || QuibUtil1.FindSwitch("help").found) {
    for (const char* line : kUsage) Print(line);
    return 0;
  }
  int status = 0;
  try {
    State.Registry = platform::OpenUserRegistry();
    ReadOutlookVersion();
    Print("Using Outlook " + State.OutlookVersion);
    if (UsesNewOutlook()) Print("WARNING: The new Outlook does not read signature files");
    const SwitchResult profile = QuibUtil1.FindSwitch("PROFILE");
    State.ProfileName = profile.found ? profile.value : DefaultProfile();
    State.DefaultsFile = std::make_unique<TDefaultsFile>(QuibUtil1.StartDir() + "Pennrove.ini");

    if (const SwitchResult extract = QuibUtil1.FindSwitch("EXTRACT"); extract.found) {
      RunExtract(extract.value);
    } else if (const SwitchResult remove = QuibUtil1.FindSwitch("DELETE"); remove.found) {
      RunRemove(remove.value);
    } else {
      RunUpdate();
    }
  } catch (const TemplateMissing& failure) {
    Print("ERROR: " + std::string(failure.what()));
    LogEvent("ERROR", failure.what());
    status = 1;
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

void TForm1::RunUpdate() {
  const char separator = platform::PathSeparator();
  const SwitchResult path = QuibUtil1.FindSwitch("PATH");
  const TemplateLocation location =
      path.found ? SplitTemplatePath(path.value, separator) : DefaultTemplateLocation(QuibUtil1.StartDir());
  State.TemplatePath = location.folder;
  State.TemplateName = location.name;

  const std::string templateFile = State.TemplatePath + separator + State.TemplateName + ".htm";
  if (!platform::FileExists(templateFile))
    throw TemplateMissing("Could not find template file: " + templateFile);

  const SwitchResult domain = QuibUtil1.FindSwitch("DOMAIN");
  State.Domain = domain.found ? domain.value : LogonDomain();
  if (State.Domain.empty()) throw std::runtime_error("Could not determine domain");
  Print("Connecting to " + State.Domain);
  const SwitchResult search = QuibUtil1.FindSwitch("SEARCH");
  State.SearchAttribute = search.found ? search.value : "sAMAccountName";
  OpenDirectory();
  Print("Current user is " + QuibUtil1.CurrentUserName());
  if (!State.UserEntryFound) Print("WARNING: No directory entry for " + QuibUtil1.CurrentUserName());

  // The new signature is built in a staging folder and moved into place only once
  // every file is rewritten, so a failure before that leaves the live one as it was.
  Print("Creating signature files in " + SignatureFolder() + State.TemplateName);
  signature::StagedSignature staged = DeployTemplate();
  for (const char* extension : signature::kSignatureExtensions) {
    if (!platform::FileExists(staged.Folder() + State.TemplateName + extension)) continue;
    Print("ReWriting " + State.TemplateName + extension);
    RewriteSignatureFile(staged.Folder(), extension);
  }
  staged.Commit();

  QuibUtil1.KillAllProcesses("outlook.exe");

  if (QuibUtil1.FindSwitch("APPLY").found) {
    Print("Applying Signature to Outlook");
    ApplyAccountSignatures();
  }
  if (QuibUtil1.FindSwitch("FORCE").found) Print("Forcing Signature");
  UpdateCommonSettings();
  State.Registry->Save();
  Print("Signature Applied");
}

void TForm1::LogEvent(const std::string& kind, const std::string& message) {
  for (const EventKind& entry : kEventKinds) {
    if (platform::AsciiEqualIgnoringCase(kind, entry.name)) {
      platform::EventLogWriter writer("", eventLogTarget_);
      writer.Report(entry.type, entry.identifier, message);
      return;
    }
  }
}
