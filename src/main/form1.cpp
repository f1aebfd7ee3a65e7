// The run sequence: banner, help, the mail client's version, then exactly one of the
// modes (extract, remove, rules, update). A failure anywhere is an exception that ends
// the run in one place, RunJob, with "ERROR: " + its message and exit status 1, so a
// logon script or deployment tool always sees a failure as a failure.
#include "main/form1.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "main/own_key.h"
#include "main/run_policy.h"
#include "platform/account.h"
#include "platform/event_log.h"
#include "platform/file_system.h"
#include "platform/known_folders.h"
#include "platform/paths.h"
#include "platform/processes.h"
#include "platform/registry.h"
#include "signature/signature_folders.h"
#include "signature/staged_signature.h"

namespace {

// The key of the administrator's settings below HKEY_LOCAL_MACHINE and
// HKEY_CURRENT_USER, as the shipped administrative templates name it.
constexpr const char* kPolicyKey = "\\Software\\Policies\\Tamsworth\\Pennrove";

constexpr std::array<const char*, 8> kUsage = {
    "USAGE: Pennrove /PATH:<path> /DOMAIN:<domain> /SEARCH:<attribute> /PROFILE:<name> /APPLY "
    "/REPLY /FORCE /NOCLOSE /DELETE:<name> /VALUE-name:<value> /EXTRACT:<name>",
    "All values are optional. Read documentation for how to use them.",
    "Applying a template example:",
    "Example: pennrove /PATH:c:\\signatures\\tamsworth\\ /APPLY",
    "Deleting a template:",
    "Example: pennrove /delete:tamsworth",
    "Extracting a template: ",
    "Example: pennrove /extract:l:\\templates\\tamsworth",
};

// After the usage text: the full version, the switches of a preview, the rules file and
// the copies per mailbox.
constexpr std::array<const char*, 8> kMoreUsage = {
    "Version " PENNROVE_VERSION_FULL,
    "Preview switches: /PREVIEW:<folder> /USER:<login> /DATE:<date>",
    "Previewing a template for another user:",
    "Example: pennrove /PATH:c:\\signatures\\tamsworth\\ /PREVIEW:c:\\preview /USER:jdoe",
    "Templates chosen by group, department and mailbox, from a rules file:",
    "Example: pennrove /RULES:\\\\server\\netlogon\\signatures\\rules.ini",
    "A copy of the template for each mailbox of the profile:",
    "Example: pennrove /PATH:c:\\signatures\\tamsworth\\ /APPLY /PERMAILBOX",
};

// The source of the program's event-log entries. The installer registers it with the
// program as its message file, whose message table gives each identifier above.
constexpr const char* kEventSource = "Pennrove";

// /EXTRACT and /DELETE name a signature; without a value the signature is "template".
std::string SignatureNameOf(const std::string& switchValue) {
  const std::string name = switchValue.empty() ? "template" : switchValue;
  if (!signature::IsValidSignatureName(name)) throw std::runtime_error("Invalid signature name: " + name);
  return name;
}

bool Updates(RunMode mode) { return mode == RunMode::Update || mode == RunMode::Rules; }

}  // namespace

TForm1::TForm1(std::vector<std::string> arguments, std::ostream& out, std::string eventLogTarget,
               std::ostream* errors, std::optional<std::string> policyFile)
    : session_(std::move(arguments)),
      out_(out),
      errors_(errors),
      eventLogTarget_(std::move(eventLogTarget)),
      policyFile_(std::move(policyFile)) {}

// Every "ERROR: " and "WARNING: " line also becomes an event-log entry of its kind, so
// that an administrator finds on the machine what a hidden logon script printed. A
// preview leaves no trace there, as nowhere else.
// Each entry names the user, so that on a terminal server or in a forwarded log one
// can tell whose run it was (Windows also records the user's SID with it).
void TForm1::Print(const std::string& line, bool flush, EventKind kind) {
  out_ << line << '\n';
  if (flush) out_ << std::flush;
  if (!optionsRead_) {
    beforeOptions_.push_back(line);  // for the log, once /LOG is known
  } else if (options_.log) {
    Log(line);
  }
  for (const std::string_view prefix : {"ERROR", "WARNING"}) {
    if (line.starts_with(prefix) && line.compare(prefix.size(), 2, ": ") == 0) {
      if (errors_) *errors_ << line << std::endl;
      const EventKind generic = prefix == "ERROR" ? EventKind::Error : EventKind::Warning;
      Report(kind == EventKind::Information ? generic : kind, line.substr(prefix.size() + 2));
      return;
    }
  }
}

void TForm1::Print(const std::string& line, EventKind kind) { Print(line, true, kind); }

void TForm1::Log(const std::string& line) {
  if (logFailed_) return;
  if (!log_)
    log_ = std::make_unique<std::ofstream>(platform::FileSystemPath(*options_.log),
                                           std::ios::app | std::ios::binary);
  const std::time_t now = std::time(nullptr);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S ", std::localtime(&now));
  *log_ << stamp << line << '\n' << std::flush;
  if (*log_) return;
  logFailed_ = true;
  Print("WARNING: Could not write the log file " + *options_.log);
}

void TForm1::Report(EventKind kind, const std::string& text) {
  if (options_.preview) return;
  const platform::EventType type =
      kind == EventKind::Error ||
              (kind >= EventKind::DirectoryUnreachable && kind <= EventKind::CommandLineRefused)
          ? platform::EventType::Error
      : kind == EventKind::Warning || kind == EventKind::OutlookEnded || kind >= EventKind::PhotoIgnored
          ? platform::EventType::Warning
          : platform::EventType::Information;
  platform::EventLogWriter writer(kEventSource, eventLogTarget_);
  // A log that refuses the entry changes nothing: the run goes on as when it was
  // written, and its lines on the console stand.
  (void)writer.Report(type, static_cast<std::uint32_t>(kind), text + " (user " + userName_ + ")");
}

// What kind of failure `failure` is, by its type.
static EventKind KindOf(const std::exception& failure) {
  if (const auto* known = dynamic_cast<const RunFailure*>(&failure)) return known->Kind();
  if (dynamic_cast<const RulesError*>(&failure)) return EventKind::RulesMalformed;
  if (dynamic_cast<const signature::TemplateError*>(&failure)) return EventKind::TemplateRefused;
  return EventKind::Error;
}

int TForm1::RunJob() {
  // Lines that follow one another at once reach the console in one write, with the
  // last of them: a write to a pipe wakes its reader each time.
  Print("Tamsworth's Pennrove - Outlook Signature Updater", false);
  Print("Version " PENNROVE_VERSION_SHORT " - Copyright (c) Tamsworth. All rights reserved.", false);
  Print("");
  int status = 0;
  try {
    // The command line is checked before anything is touched: a mistyped switch
    // costs nobody a signature.
    userName_ = session_.CurrentUserName();  // named in every event, even a refusal's
    ReadRunOptions(session_, options_);
    optionsRead_ = true;
    if (options_.log) {
      for (const std::string& line : std::exchange(beforeOptions_, {})) Log(line);
    }
    if (options_.help) {
      for (const char* line : kUsage) Print(line);
      for (const char* line : kMoreUsage) Print(line);
      return 0;
    }
    if (options_.version) {
      Print("Version " PENNROVE_VERSION_FULL);
      return 0;
    }
    ReadPolicy();
    RunMode();
  } catch (const std::exception& failure) {
    Print("ERROR: " + std::string(failure.what()), true, KindOf(failure));
    status = 1;
  }
  // A run saves its registry changes once, all at once where the store needs it, when
  // its registry work is done. One that stops part-way undoes nothing: the values it
  // wrote so far stay, as they do where every write is made at once.
  // A save that failed already was said once; the same save is not tried again.
  try {
    if (registry_ && !saveFailed_) SaveRegistry();
  } catch (const std::exception& failure) {
    Print("ERROR: " + std::string(failure.what()), EventKind::WriteFailed);
    status = 1;
  }
  turn_.reset();
  ReportSummary(status);
  return status;
}

// One entry at the end of every run that got past its command line, whatever its
// result: "no error" and "never ran" look different on a fleet's log.
void TForm1::ReportSummary(int status) {
  if (options_.help || options_.version || userName_.empty()) return;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  char elapsed[32];
  std::snprintf(elapsed, sizeof elapsed, "%.1f", seconds);
  Report(EventKind::RunSummary,
         std::string(status == 0 ? "Run completed" : "Run failed") + ": " + std::to_string(tally_.deployed) +
             " signatures deployed, " + std::to_string(tally_.unchanged) + " unchanged, " +
             std::to_string(tally_.removed) + " removed, " + std::to_string(tally_.settings) +
             " settings written, " + std::to_string(tally_.defaults) + " defaults set, " + elapsed + " s");
}

// Machine policy before user policy, as Group Policy ranks them. A policy that cannot
// be read is said and left out: it never costs anyone a logon.
void TForm1::ReadPolicy() {
  std::vector<PolicyValues> places;
  const std::string folder = platform::SettingsFolder();
  const std::string file = policyFile_      ? *policyFile_
                           : folder.empty() ? ""
                                            : folder + platform::PathSeparator() + "policy.ini";
  try {
    if (!file.empty()) {
      places.push_back(ReadPolicyFile(file));
    } else {
      const std::unique_ptr<platform::Registry> registry = platform::OpenUserRegistry();
      for (const platform::RegistryRoot root :
           {platform::RegistryRoot::LocalMachine, platform::RegistryRoot::CurrentUser})
        places.push_back(ReadRegistryPolicy(*registry, root, kPolicyKey));
    }
  } catch (const std::runtime_error& failure) {
    Print("WARNING: The policy settings are ignored: " + std::string(failure.what()),
          EventKind::PolicyIgnored);
    return;
  }
  for (const PolicyValues& place : places) {
    for (const std::string& warning : place.warnings) Print("WARNING: " + warning, EventKind::PolicyIgnored);
  }
  ApplyPolicy(places, options_);
}

void TForm1::PrintSettingSources() {
  if (!options_.preview || options_.fromPolicy.empty()) return;
  const auto print = [&](const char* name, const std::string& shown) {
    const auto found = options_.fromPolicy.find(name);
    const SettingSource source =
        found == options_.fromPolicy.end() ? SettingSource::CommandLine : found->second;
    Print("/" + std::string(name) + shown + "  (from " +
              (source == SettingSource::CommandLine     ? "command line"
               : source == SettingSource::MachinePolicy ? "machine policy"
                                                        : "user policy") +
              ")",
          false);
  };
  if (options_.mode == RunMode::Rules) print("RULES", ":" + options_.modeValue);
  if (options_.path) print("PATH", ":" + *options_.path);
  const std::pair<const char*, const std::optional<std::string>*> texts[] = {
      {"DOMAIN", &options_.domain}, {"SEARCH", &options_.searchAttribute}, {"PROFILE", &options_.profile}};
  for (const auto& [name, value] : texts) {
    if (*value) print(name, ":" + **value);
  }
  const std::pair<const char*, bool> switches[] = {{"APPLY", options_.apply},
                                                   {"REPLY", options_.reply},
                                                   {"FORCE", options_.force},
                                                   {"NOCLOSE", options_.noClose}};
  for (const auto& [name, on] : switches) {
    if (on || options_.fromPolicy.contains(name)) print(name, on ? "" : " off");
  }
  out_ << std::flush;
}

// The version decides where the mail client keeps the rest, so the signature folder's
// name is read with it.
void TForm1::RunMode() {
  // A publish renders for others, on whatever machine runs it: it reads no mail client.
  if (options_.publish) return RunPublish();
  ReadPreviewSwitches();
  PrintSettingSources();
  // A scheduled task or a deployment script without a user principal would give the
  // service account a signature and tell nobody. A preview touches no profile.
  if (platform::RunsAsServiceAccount() && !options_.preview)
    throw std::runtime_error("pennrove runs as the user whose signature it makes, not as SYSTEM");
  registry_ = platform::OpenUserRegistry();
  outlook_.version = mailclient::ReadVersion(*registry_);
  outlook_.signatureFolderName = mailclient::ReadSignatureFolderName(*registry_, outlook_.version);
  FindMailClients();
  // Outlook is spoken of only where the run works on it: a desk with Thunderbird alone
  // hears nothing of it.
  if (clients_.outlook)
    Print("Using Outlook " + (outlook_.version.empty() ? std::string("none") : outlook_.version));
  if (clients_.outlook && mailclient::UsesNewOutlook(*registry_, outlook_.version))
    Print("WARNING: The new Outlook does not read signature files: deploy the Outlook add-in for it");
  SayWhetherOutlookIsMissing();
  outlook_.profile =
      options_.profile ? *options_.profile : mailclient::DefaultProfile(*registry_, outlook_.version);
  defaults_ = std::make_unique<TDefaultsFile>(DefaultsFilePath());
  switch (options_.mode) {
    case RunMode::Extract:
      return RunExtract();
    case RunMode::Remove:
      return RunRemove();
    case RunMode::Rules:
      return RunRules();
    case RunMode::Update:
      return RunUpdate();
  }
}

// The first logon may come before Outlook's first start, so the files still go. A
// machine that has no mail client at all (a kiosk) would warn at every logon: the
// warning, and that of the missing profile, come at the first update of the user there,
// and again once a mail client was found there in between. A preview always says it.
void TForm1::SayWhetherOutlookIsMissing() {
  if (!Updates(options_.mode)) return;
  const bool missing = outlook_.version.empty() && clients_.outlook;
  const bool found = !outlook_.version.empty() || !clients_.thunderbird.empty();
  if (!options_.preview) {
    if (missing) outlookMissingSaid_ = NoMailClientSaid(*registry_, platform::MachineName());
    if (missing || found) noMailClientNote_ = missing;
  }
  if (missing && !outlookMissingSaid_)
    Print("WARNING: Outlook is not installed", EventKind::OutlookNotInstalled);
}

// Next to the program, as an administrator copies it on Windows; where none lies there,
// the machine's settings folder, where a package installed on a Linux desk keeps it.
std::string TForm1::DefaultsFilePath() const {
  const std::string beside = session_.StartDir() + "Pennrove.ini";
  const std::string folder = platform::SettingsFolder();
  if (folder.empty() || platform::FileExists(beside)) return beside;
  return folder + platform::PathSeparator() + "Pennrove.ini";
}

void TForm1::ReadPreviewSwitches() {
  // So that a logon script can never write one user's data into another's signature.
  if (options_.user && !options_.preview)
    throw RunFailure(EventKind::CommandLineRefused, "/USER works only with /PREVIEW");
  if (options_.preview) {
    if (!Updates(options_.mode)) {
      throw RunFailure(EventKind::CommandLineRefused,
                       std::string("/PREVIEW cannot be used with ") +
                           (options_.mode == RunMode::Extract ? "/EXTRACT" : "/DELETE"));
    }
    if (options_.preview->empty())
      throw RunFailure(EventKind::CommandLineRefused, "/PREVIEW needs a folder: /PREVIEW:<folder>");
    if (options_.user && options_.user->empty())
      throw RunFailure(EventKind::CommandLineRefused, "/USER needs a login: /USER:<login>");
  }
  userName_ = options_.user ? *options_.user : session_.CurrentUserName();
}

// Runs for one signature folder take turns. Taking this run's turn completes or rolls
// back what a killed run left there, before the directory is asked anything, so a
// signature is whole again even when this run goes no further.
void TForm1::TakeTurn() {
  turn_ = std::make_unique<signature::SignatureFolderTurn>(SignatureFolder());
  for (const std::string& problem : turn_->Problems()) Print("WARNING: " + problem);
  registry_ = platform::OpenUserRegistry();
}

// /EXTRACT:<name> extracts next to the program, or into /PATH; /EXTRACT:<folder> names
// the signature by the folder's last part and extracts into that folder.
void TForm1::RunExtract() {
  std::string value = options_.modeValue;
  if (value.size() > 1 && (value.back() == '/' || value.back() == '\\')) value.pop_back();
  const std::size_t cut = value.find_last_of("/\\:");
  const bool folderGiven = cut != std::string::npos && !options_.path;
  const std::string name = SignatureNameOf(folderGiven ? value.substr(cut + 1) : value);
  const std::string destination = options_.path ? *options_.path
                                  : folderGiven ? value
                                                : session_.StartDir() + name;
  TakeTurn();
  if (!signature::CopySignatureOut(SignatureFolder(), name, destination))
    throw std::runtime_error("Template Files do not exist");
  Print("Signature Extracted");
}

void TForm1::RunRemove() {
  const std::string name = SignatureNameOf(options_.modeValue);
  TakeTurn();
  // The name covers the files of its copies for each mailbox, and so their settings.
  RemoveSignature(name, {}, true);
}

// The files go first: a removal stopped part-way leaves at worst a default that names
// a signature no longer there, which the next removal clears.
void TForm1::RemoveSignature(const std::string& name, const std::vector<std::string>& spared, bool copies) {
  Print("Removing " + name);
  Print("Removing files");
  signature::DeleteSignatureEntries(SignatureFolder(), name, spared);
  ++tally_.removed;
  mailclient::DeleteSignatureValues(*registry_, outlook_.profile, outlook_.version, name, copies);
  SaveRegistry();
  RemoveThunderbirdSignature(name, copies);
  Print("Signature Removed");
}

void TForm1::SaveRegistry() {
  try {
    registry_->Save();
  } catch (const std::runtime_error& failure) {
    saveFailed_ = true;
    throw RunFailure(EventKind::WriteFailed, failure.what());
  }
}

std::string TForm1::SignatureFolder() const {
  return signature::SignatureFolder(outlook_.signatureFolderName);
}
