// The run sequence: banner, help, the mail client's version, then exactly one of the
// three modes (extract, remove, update). Every stage is called in a fixed order; a
// failure anywhere ends the run with "ERROR: " + its message and exit status 1, so a
// logon script or deployment tool always sees a failure as a failure.
#include "main/form1.h"

#include <array>
#include <exception>

#include "platform/event_log.h"
#include "platform/file_system.h"
#include "platform/paths.h"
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

}  // namespace

TForm1::TForm1(std::vector<std::string> arguments, std::ostream& out, std::string eventLogTarget)
    : QuibUtil1(std::move(arguments)), out_(out), eventLogTarget_(std::move(eventLogTarget)) {}

void TForm1::Print(const std::string& line) { out_ << line << '\n' << std::flush; }

int TForm1::Fail(const std::string& message) {
  Print("ERROR: " + message);
  return 1;
}

int TForm1::RunJob() {
  Print("Tamsworth's Pennrove - Outlook Signature Updater");
  Print("Version " PENNROVE_VERSION_SHORT " - Copyright (c) Tamsworth. All rights reserved.");
  Print("");
  if (QuibUtil1.FindSwitch("?").found || QuibUtil1.FindSwitch("help").found) {
    for (const char* line : kUsage) Print(line);
    return 0;
  }
  try {
    State.Registry = std::make_unique<platform::Registry>();
    State.OutlookVersion = ReadOutlookVersion();
    Print("Using Outlook " + State.OutlookVersion);
    const SwitchResult profile = QuibUtil1.FindSwitch("PROFILE");
    State.ProfileName = profile.found ? profile.value : "OUTLOOK";
    State.DefaultsFile = std::make_unique<TDefaultsFile>(QuibUtil1.StartDir() + "Pennrove.ini");

    if (const SwitchResult extract = QuibUtil1.FindSwitch("EXTRACT"); extract.found) {
      return ExtractSignature(extract.value) ? 0 : 1;
    }
    if (QuibUtil1.FindSwitch("DELETE").found) return RunRemove();
    return RunUpdate();
  } catch (const std::exception& failure) {
    return Fail(failure.what());
  }
}

int TForm1::RunRemove() {
  const SwitchResult remove = QuibUtil1.FindSwitch("DELETE");
  const std::string name = remove.value.empty() ? "template" : remove.value;
  if (!IsValidSignatureName(name)) return Fail("Invalid signature name: " + name);
  Print("Removing " + name);
  RemoveSignatureSettings(name);
  Print("Removing files");
  RemoveSignatureFiles(name);
  Print("Signature Removed");
  return 0;
}

int TForm1::RunUpdate() {
  const char separator = platform::PathSeparator();
  if (const SwitchResult path = QuibUtil1.FindSwitch("PATH"); path.found) {
    State.TemplatePath = path.value;
    if (!State.TemplatePath.empty() && State.TemplatePath.back() == separator) {
      State.TemplatePath.pop_back();
    }
    const auto cut = State.TemplatePath.find_last_of(std::string{separator, ':'});
    State.TemplateName = cut == std::string::npos ? State.TemplatePath : State.TemplatePath.substr(cut + 1);
  } else {
    State.TemplatePath = QuibUtil1.StartDir() + "template";
    State.TemplateName = "template";
  }

  const std::string templateFile = State.TemplatePath + separator + State.TemplateName + ".htm";
  if (!platform::FileExists(templateFile)) {
    Print("ERROR: Could not find template file: " + templateFile);
    LogEvent("ERROR", "Could not find template file: " + templateFile);
    return 1;
  }

  const SwitchResult domain = QuibUtil1.FindSwitch("DOMAIN");
  State.Domain = domain.found ? domain.value : LogonDomain();
  if (State.Domain.empty()) return Fail("Could not determine domain");
  Print("Connecting to " + State.Domain);
  const SwitchResult search = QuibUtil1.FindSwitch("SEARCH");
  State.SearchAttribute = search.found ? search.value : "sAMAccountName";
  OpenDirectory();
  Print("Current user is " + QuibUtil1.CurrentUserName());

  DeployTemplate();
  RewriteSignatureFiles();

  QuibUtil1.KillAllProcesses("outlook.exe");

  State.Registry->SetRoot(platform::RegistryRoot::CurrentUser);
  if (QuibUtil1.FindSwitch("APPLY").found) {
    Print("Applying Signature to Outlook");
    ApplyAccountSignatures();
  }
  UpdateCommonSettings();
  Print("Signature Applied");
  return 0;
}

void TForm1::LogEvent(const std::string& kind, const std::string& message) {
  const std::string upper = AsciiUpperCase(kind);
  for (const EventKind& entry : kEventKinds) {
    if (upper == entry.name) {
      platform::EventLogWriter writer("", eventLogTarget_);
      writer.Report(entry.type, entry.identifier, message);
      return;
    }
  }
}
