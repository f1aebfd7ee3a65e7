// TForm1: the program's driver. It reads the command line once (RunOptions), owns what
// lives for one run (the registry, the directory connection, the defaults file) and
// runs one of the modes as a short sequence of steps, printing every line. The name is
// the program's from its first form as a desktop application, whose hidden main window
// this object was.
#pragma once

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "directory/directory.h"
#include "mailclient/mail_settings.h"
#include "mailclient/thunderbird.h"
#include "main/rules_file.h"
#include "main/run_events.h"
#include "main/run_options.h"
#include "main/template_path.h"
#include "main/user_values.h"
#include "platform/registry.h"
#include "quibutil/quibutil.h"
#include "signature/defaults_file.h"
#include "signature/inserts.h"
#include "signature/staged_signature.h"

class TemplateJob;
struct EntryAttributes;
struct RunEntries;

class TForm1 {
 public:
  // `arguments` is the whole command line, index 0 being the program. Lines go to
  // `out`. `eventLogTarget` names where event-log entries go (empty: the system's log).
  // `errors`, when given, takes the "ERROR: " and "WARNING: " lines as well.
  // `policyFile`, when given, is read in place of the platform's policy (tests).
  TForm1(std::vector<std::string> arguments, std::ostream& out, std::string eventLogTarget = {},
         std::ostream* errors = nullptr, std::optional<std::string> policyFile = std::nullopt);
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // Runs the program once and returns its exit status: 0 after help and after a
  // complete run, 1 after any "ERROR: " line.
  int RunJob();

 private:
  // The mail client the run works on, read once at its start.
  struct Outlook {
    std::string version;              // the major version, e.g. "16"; empty when not installed
    std::string signatureFolderName;  // the name Outlook records, unchecked (see SignatureFolder)
    std::string profile;              // the mail profile whose accounts take the signatures
  };

  // Gives the options the settings of the policy that the command line left, with a
  // warning for each policy value ignored.
  void ReadPolicy();
  // A preview's lines that say where each setting came from, when a policy gave one.
  void PrintSettingSources();
  // The warning of an update on a machine without Outlook, once per user and machine
  // (see form1.cpp); settles what FinishDeployment records of it.
  void SayWhetherOutlookIsMissing();
  // Reads the mail client's settings and the defaults file, then runs the mode.
  void RunMode();
  void RunExtract();
  void RunRemove();
  void RunUpdate();
  // The update of the "RULES" switch: every template the rules file applies to the
  // user, the accounts' defaults it names, and the removal of the signatures it
  // deployed before that apply no more.
  void RunRules();
  // /PUBLISH: every selected user's signatures rendered into one folder (see
  // form1_publish.cpp).
  void RunPublish();

  // The steps the updates share, in the order they take them.
  // Throws, before anything is touched, on /USER without /PREVIEW and on a preview of
  // no update; settles whose entry is searched.
  void ReadPreviewSwitches();
  // The defaults file the run reads (see form1.cpp).
  std::string DefaultsFilePath() const;
  // Takes this run's turn in the signature folder (see TakeTurn); a preview instead
  // refuses a preview folder that overlaps a template or the signature folder.
  void BeginDeployment(const std::vector<TemplateLocation>& locations);
  // Takes this run's turn in the signature folder, held until the run's end, and reads
  // the registry afresh inside it: runs that change one user's signatures and settings
  // take turns, and each works on what the one before it left.
  void TakeTurn();
  // The user's entry as ConnectDirectory found it.
  struct DirectoryEntry {
    std::string domain;  // the domain whose directory was asked
    bool found = false;  // whether the directory holds the entry
  };
  // The mailboxes a run looks for: the addresses of the profile's accounts, and whether
  // they are wanted even when no placeholder names a mailbox's value.
  struct MailboxLookup {
    std::vector<std::string> addresses;
    bool wanted = false;
  };
  // The attributes of each kind of entry that `placeholders` ask of the directory (a
  // logon's and a publish's alike).
  EntryAttributes AttributesToAsk(const std::vector<std::string>& placeholders) const;
  // Settles the domain and the search attribute, connects and reads the user's entry
  // with the attributes the `placeholders` (less those a switch settles) and the
  // conditions name, the mailboxes and managers they name into `entries`, then the
  // user's photos the placeholders name, with the lines that say so.
  DirectoryEntry ConnectDirectory(const std::vector<std::string>& placeholders,
                                  const std::vector<std::string>& conditionAttributes,
                                  const MailboxLookup& mailboxes, RunEntries& entries, UserValues& values);
  void ReadOtherEntries(const EntryAttributes& byEntry, const std::vector<std::string>& addresses,
                        bool findMailboxes, RunEntries& entries);
  // A job for each section's template; their placeholder names go to `placeholders`.
  std::vector<std::optional<TemplateJob>> RulesJobs(const std::vector<RulesSection>& sections,
                                                    const std::vector<TemplateLocation>& locations,
                                                    std::vector<std::string>& placeholders);
  // The indexes of the sections that apply to the user of `entry`, with their lines.
  std::vector<std::size_t> ApplyingSections(const std::vector<RulesSection>& sections,
                                            const DirectoryEntry& entry);
  // Deploys one template into the signature folder (a preview: its own folder), with
  // its lines and the `inserts` in force; a preview adds the template's placeholder
  // names to `placeholders`, and those of the fragments in force that it names. With
  // `copy`, the job deploys a copy of that name and stays for more.
  void DeployJob(TemplateJob& job, UserValues& values, std::vector<std::string>& placeholders,
                 const signature::Inserts* inserts = nullptr, const std::string& copy = {});
  // One mailbox that takes its own copy of the templates that go per mailbox: its
  // address, and the account it is the mailbox of (none for one the directory
  // delegates to the user).
  struct MailboxCopy {
    std::string address;
    std::optional<mailclient::MailAccount> account;
  };
  // The mailboxes of `accounts` that the directory holds, then those of the Thunderbird
  // identities, then those it delegates to the user, each once, with a line for each
  // account or identity that gets no copy and why (see form1_mailboxes.cpp).
  std::vector<MailboxCopy> MailboxCopies(const std::vector<mailclient::MailAccount>& accounts,
                                         const RunEntries& entries);
  // One identity of a Thunderbird profile, by the profile's name and its address.
  struct ThunderbirdMailbox {
    std::string profile;
    std::string email;
  };
  std::vector<ThunderbirdMailbox> ThunderbirdMailboxes() const;
  // The mailboxes a run that makes copies looks up: the Outlook profile's accounts
  // (which go to `accounts`) and the Thunderbird identities.
  MailboxLookup MailboxesToLookUp(std::vector<mailclient::MailAccount>& accounts);
  // Each mailbox's values, with the photos of the mailbox's values among `placeholders`.
  std::vector<std::unique_ptr<UserValues>> MailboxValues(const std::vector<MailboxCopy>& mailboxes,
                                                         const std::vector<std::string>& placeholders,
                                                         const RunEntries& entries);
  // The name of the copy of the signature `name` for the mailbox of `email` among
  // `mailboxes` (letter case aside); empty when it has none.
  static std::string CopyFor(const std::string& name, const std::vector<MailboxCopy>& mailboxes,
                             const std::string& email);
  // A /PATH run's record of the copies of the template `name`, before and after the
  // deployment (as RecordDeployment and RemoveUndeployed, for that template's copies).
  std::vector<std::string> RecordPathCopies(const std::string& name, const std::vector<std::string>& copies);
  void RemovePathCopies(const std::string& name, const std::vector<std::string>& recorded,
                        const std::vector<std::string>& copies);
  // The registry values to write: `plan`'s, made again once Outlook was closed because
  // a value must change. Nothing in a preview.
  std::vector<mailclient::PlannedValue> SettleSettings(
      const std::function<std::vector<mailclient::PlannedValue>()>& plan);
  // `settings` as they are, counted for the run's closing event.
  std::vector<mailclient::PlannedValue> Counted(std::vector<mailclient::PlannedValue> settings);
  // Saves the registry and prints the closing lines; a preview's end with `plan`'s
  // values and the placeholders' values. The last line says what the run did (see
  // Outcome).
  void FinishDeployment(const std::function<std::vector<mailclient::PlannedValue>()>& plan,
                        const std::vector<std::string>& placeholders, UserValues& values,
                        const signature::Inserts* inserts = nullptr,
                        const std::vector<std::unique_ptr<UserValues>>& mailboxValues = {});
  // An update's last line, from the tally: "Signature Applied" when the run set a
  // default, "Signatures deployed" when it changed files or settings but set no
  // default, "Nothing changed" when it changed nothing; a preview's names its folder.
  std::string Outcome() const;
  // Removes the signature `name`, its settings first, with its lines; the files of the
  // longer names among `spared` stay (see signature::DeleteSignatureEntries). With
  // `copies`, the settings that name a copy of it for a mailbox go too.
  void RemoveSignature(const std::string& name, const std::vector<std::string>& spared = {},
                       bool copies = false);

  // Thunderbird (see form1_thunderbird.cpp). The mail clients the run works on, found
  // once after Outlook's version is read: Outlook, unless /CLIENT:thunderbird or only
  // Thunderbird is found; every Thunderbird profile, unless /CLIENT:outlook.
  void FindMailClients();
  // One signature an update deploys into Thunderbird: a template under its own name or
  // a copy's, and the values it is filled with.
  struct ThunderbirdSignature {
    TemplateLocation location;
    std::string name;
    UserValues* values = nullptr;
  };
  // Deploys each of `signatures` into every Thunderbird profile's own folder and, with
  // `setDefaults`, gives each identity the signatures `choose` names for its address,
  // with their lines; a preview deploys nothing and keeps the preferences it would set
  // for FinishDeployment's lines.
  void UpdateThunderbird(const std::vector<ThunderbirdSignature>& signatures,
                         const std::function<mailclient::AccountSignatures(const std::string&)>& choose,
                         bool setDefaults, const signature::Inserts* inserts = nullptr);
  // Counts the preferences of `planned` that a run changed, for the tally.
  void CountPrefs(const std::vector<mailclient::PlannedPref>& planned);
  // Removes the signature `name` from every Thunderbird profile: the preferences of the
  // identities that take it, then its files.
  void RemoveThunderbirdSignature(const std::string& name, bool copies);

  // Saves the registry; a failure is a RunFailure of kind WriteFailed, and the run's
  // closing save is then not tried again.
  void SaveRegistry();
  // The signature folder, with its trailing separator; throws when the user has no
  // application-data folder.
  std::string SignatureFolder() const;
  // The folder a preview writes the signature `name` into: <preview folder>/<name>.
  std::string PreviewTarget(const std::string& name) const;

  // The rules record before and after the deployment (see form1_rules.cpp).
  std::vector<std::string> RecordDeployment(const std::vector<std::string>& deployed);
  void RemoveUndeployed(const std::vector<std::string>& recorded, const std::vector<std::string>& deployed);
  // The names of the signatures deployed through "RULES", as pennrove's own key
  // records them (none when it does not), and the writing of that record.
  std::vector<std::string> RulesRecord();
  void WriteRulesRecord(const std::vector<std::string>& names);
  // A list of signature names in the value `value` of pennrove's own key (of its
  // `subkey`, when given); written only when it changes, and a subkey's value that
  // names none is deleted.
  std::vector<std::string> ReadOwnRecord(const std::string& subkey, const std::string& value);
  void WriteOwnRecord(const std::string& subkey, const std::string& value,
                      const std::vector<std::string>& names);

  // The lines that say what a run does (or, in a preview, would do) to the mail
  // client: one per account given the signature, or why there is none.
  void PrintAccounts(const std::vector<mailclient::MailAccount>& accounts);
  // The lines that say which default each account takes (`choose` names them); with
  // `anyDefault` and no account, the warning of PrintAccounts.
  void PrintAccountDefaults(
      const std::vector<mailclient::MailAccount>& accounts,
      const std::function<mailclient::AccountSignatures(const mailclient::MailAccount&)>& choose,
      bool anyDefault);
  // A preview's closing lines: every registry value of `plan` (what a real run would
  // set), then every placeholder of `names` with its value and where that comes from;
  // an insert's with the folder of the fragment in force and its section.
  void PrintPlannedSettings(const std::vector<mailclient::PlannedValue>& plan);
  void PrintPlaceholderValues(const std::vector<std::string>& names, UserValues& values,
                              const signature::Inserts* inserts);

  // Prints one line; an "ERROR: " or "WARNING: " line, outside a preview, also goes to
  // the event log. Without `flush` the line waits in the output buffer until the next
  // flushed line or the end of the run: for runs of lines that can be thousands (one
  // per mail account or registry value).
  // `kind` gives the event its identifier; a line without one takes the generic
  // identifier of its type.
  void Print(const std::string& line, bool flush = true, EventKind kind = EventKind::Information);
  void Print(const std::string& line, EventKind kind);
  // Writes the event of `kind` (outside a preview), naming the user.
  void Report(EventKind kind, const std::string& text);
  // The run's closing event: how it ended and what it did.
  void ReportSummary(int status);

  TQuibUtil session_;   // the command line, the program's folder, the user, processes
  RunOptions options_;  // read at the start of RunJob
  TDirectory directory_;
  std::unique_ptr<platform::Registry> registry_;
  bool saveFailed_ = false;
  // This run's turn in the signature folder; released after the registry's last save.
  std::unique_ptr<signature::SignatureFolderTurn> turn_;
  Outlook outlook_;
  struct MailClients {
    bool outlook = true;
    std::vector<mailclient::ThunderbirdProfile> thunderbird;
  };
  MailClients clients_;
  bool outlookMissingSaid_ = false;              // at an earlier logon on this machine: quiet now
  std::optional<bool> noMailClientNote_;         // what TakeTurn records: said here, or a client found
  std::vector<std::string> thunderbirdPreview_;  // a preview's lines of Thunderbird's preferences
  std::unique_ptr<TDefaultsFile> defaults_;
  std::string userName_;  // the login whose directory entry is searched

  // What the run did, for its last line and its closing event.
  struct Tally {
    int deployed = 0;   // signatures whose files changed
    int unchanged = 0;  // signatures already as the run would make them
    int removed = 0;
    int settings = 0;  // registry values and Thunderbird preferences written or deleted
    int defaults = 0;  // of those, the ones that name a default signature (per identity in Thunderbird)
  } tally_;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();

  // Appends `line` to the file of /LOG, with the time; a log that cannot be written is
  // said once, as a warning, and the run goes on.
  void Log(const std::string& line);

  std::ostream& out_;
  std::ostream* errors_;
  std::unique_ptr<std::ofstream> log_;
  bool logFailed_ = false;
  bool optionsRead_ = false;
  std::vector<std::string> beforeOptions_;  // the lines printed before the options were read
  std::string eventLogTarget_;
  std::optional<std::string> policyFile_;
};
