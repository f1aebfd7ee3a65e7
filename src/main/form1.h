// TForm1: the main object. It owns the components a run uses and the run-wide values,
// and RunJob drives one run of the program from the banner to its last line.
//
// Glossary. The program keeps the names its administrators and their scripts know it
// by, from its first form as a desktop application; here is what each one is now:
//   TForm1          the main object of a console program: it owns everything that
//                   lives for one run. It was the hidden main window; it shows nothing.
//   RunJob          one whole run, from the banner to the exit status.
//   TQuibUtil       the utility component: switches, the program's folder, the user's
//   (QuibUtil1)     name and closing the mail client.
//   StartDir        the folder that holds the program, with its trailing separator.
//   TDirectory      the directory connection, an LDAP client. It carries the name of
//   (ADOConnection1) the database component that once reached the directory.
//   memo1           the LineBuffer that holds one signature file while it is
//                   rewritten, named after the text-editor component it once was.
// The prefix T marks the class of the main object and of the components it owns by
// name (TQuibUtil, TDirectory, TDefaultsFile); other classes and value types have none.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "directory/directory.h"
#include "mailclient/mail_settings.h"
#include "main/run_state.h"
#include "quibutil/quibutil.h"
#include "signature/line_buffer.h"
#include "signature/signature_format.h"
#include "signature/staged_signature.h"
#include "signature/user_photo.h"

class TForm1 {
 public:
  // `arguments` is the whole command line, index 0 being the program. Lines go to
  // `out`. `eventLogTarget` names where event-log entries go (empty: the system's log).
  TForm1(std::vector<std::string> arguments, std::ostream& out, std::string eventLogTarget = {});
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // Runs the program once and returns its exit status: 0 after help and after a
  // complete run, 1 after any "ERROR: " line.
  int RunJob();

  // Writes one event-log entry of the named kind (INFORMATION, ERROR, WARNING,
  // AUDITSUCCESS, AUDITFAILURE, letter case aside) from the source Pennrove, with the
  // kind's event identifier (1 to 5, in that order); an unknown kind writes nothing.
  void LogEvent(const std::string& kind, const std::string& message);

 private:
  // The three modes; each throws on failure, RunJob reports it.
  void RunExtract(const std::string& switchValue);
  void RunRemove(const std::string& switchValue);
  void RunUpdate();
  // The update of the "RULES" switch: every template the rules file `file` applies to
  // the user, the accounts' defaults it names, and the removal of the signatures it
  // deployed before that apply no more.
  void RunRules(const std::string& file);

  // Settles whose entry is searched and whether the run is a preview; throws, before
  // anything is touched, on /USER without /PREVIEW and on a preview of no update.
  void ReadPreviewSwitches(bool update);
  // The folder a preview writes the signature into: <preview folder>/<name>, no
  // trailing separator.
  std::string PreviewTarget() const;
  // Throws when the preview would write into the template or the signature folder.
  void RefuseOverlappingPreview();

  // The stages: each hands the run-wide values to the code that does the work.
  // Settles the domain and the search attribute, connects and reads the user's entry
  // with `attributes`, and prints the lines that say so.
  void ConnectDirectory(const std::vector<std::string>& attributes);
  void OpenDirectory(const std::vector<std::string>& attributes);
  std::vector<std::string> TemplateAttributeNames();
  std::string LookupAttribute(const std::string& name);
  // Reads the user's photo for each photo placeholder name of `names` (by the same
  // order as any value: switch, directory, defaults file) and keeps it for PhotoOf;
  // prints a warning for each that is over the size limit or no picture it can read.
  void ReadPhotos(const std::vector<std::string>& names);
  // The photo kept for the photo placeholder `name`; null when the user has none.
  const signature::Picture* PhotoOf(const std::string& name) const;
  std::string PhotoValue(const std::string& name);
  std::u16string ExpandPlaceholders(std::u16string line, signature::SignatureFormat format);
  std::string PlaceholderValue(const std::string& name);
  signature::StagedSignature DeployTemplate(const std::string& folder);
  // Deploys the template of State.TemplatePath and State.TemplateName into the
  // signature folder (a preview: its own folder) by staging and swap, with its lines;
  // a preview adds the placeholder names of its files to `placeholders`, each once.
  void DeployCurrentTemplate(std::vector<std::string>& placeholders);
  void RewriteSignatureFile(const std::string& folder, const std::string& extension);
  void ExtractSignature(const std::string& name);
  void RemoveSignatureFiles(const std::string& name);
  void ReadOutlookVersion();
  bool UsesNewOutlook();
  std::string DefaultProfile();
  std::string SignatureFolder() const;
  // Takes this run's turn in the signature folder (see SignatureFolderTurn) and prints a
  // warning for each leftover of ended runs that stays.
  void TakeSignatureFolderTurn(std::optional<signature::SignatureFolderTurn>& turn);
  // The registry values an update with these switches (with /APPLY when `apply`)
  // writes or deletes, each with how it compares with what is there now; with `apply`
  // and `accounts`, the accounts that take the signature go there.
  std::vector<mailclient::PlannedValue> PlannedSettings(
      bool apply, std::vector<mailclient::MailAccount>* accounts = nullptr);
  void RemoveSignatureSettings(const std::string& name);
  // The names of the signatures deployed through "RULES", as pennrove's own key
  // records them (none when it does not), and the writing of that record.
  std::vector<std::string> RulesRecord();
  void WriteRulesRecord(const std::vector<std::string>& names);

  // The lines that say what a run does (or, in a preview, would do) to the mail
  // client: one per account given the signature, or why there is none.
  void PrintAccounts(const std::vector<mailclient::MailAccount>& accounts);
  // A preview's closing lines: every registry value of `plan` (what a real run would
  // set), then every placeholder of `names` with its value and where that comes from.
  // The lines that say which default each account takes (`choose` names them); with
  // `anyDefault` and no account, the warning of PrintAccounts.
  void PrintAccountDefaults(
      const std::vector<mailclient::MailAccount>& accounts,
      const std::function<mailclient::AccountSignatures(const mailclient::MailAccount&)>& choose,
      bool anyDefault);
  void PrintPlannedSettings(const std::vector<mailclient::PlannedValue>& plan);
  void PrintPlaceholderValues(const std::vector<std::string>& names);

  // Prints one line; an "ERROR: " or "WARNING: " line, outside a preview, also goes to
  // the event log. Without `flush` the line waits in the output buffer until the next
  // flushed line or the end of the run: for runs of lines that can be thousands (one
  // per mail account or registry value), which then cost a few writes, not one each,
  // and for lines that another follows at once, with nothing to wait for between them.
  void Print(const std::string& line, bool flush = true);

  RunState State;
  TQuibUtil QuibUtil1;
  TDirectory ADOConnection1;
  LineBuffer memo1;
  // The user's photos by lower-cased placeholder name, read once per run.
  std::map<std::string, std::optional<signature::Picture>> photos_;
  // The photo placeholder names of the templates TemplateAttributeNames has read, each
  // once whatever its letter case, switches or not.
  std::vector<std::string> photoNames_;
  // The template's signature files by path, as TemplateAttributeNames loaded them: the
  // rewrite of each staged copy starts from them instead of reading the file again.
  std::map<std::string, LineBuffer> templateFiles_;

  std::ostream& out_;
  std::string eventLogTarget_;
};
