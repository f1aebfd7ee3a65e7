// TemplateJob: one template a run deploys. It reads the template's signature files
// once, knows the placeholders they name, and deploys them into a signature folder by
// staging and swap: the files are filled from the user's values and written once, into
// the staging folder, beside a copy of the template's other entries.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "main/template_path.h"
#include "platform/replacement_file.h"
#include "signature/inserts.h"
#include "signature/line_buffer.h"

class UserValues;

// Adds each name of `more` that `names` does not hold yet (letter case aside), in order.
void AddNamesOnce(std::vector<std::string>& names, const std::vector<std::string>& more);

// The name of the copy of the signature `name` for the mailbox of `address`:
// "<name> (<address>)", as Outlook names the copies of a signature it keeps in a mailbox.
std::string MailboxCopyName(const std::string& name, const std::string& address);

class TemplateJob {
 public:
  // Reads the files of the three forms that the template at `location` holds. With
  // `makePlainText`, a template without plain text gets that of its filled web page
  // (signature::WritePlainTextFile). Throws std::runtime_error when one cannot be read.
  TemplateJob(TemplateLocation location, bool makePlainText);

  const TemplateLocation& Location() const { return location_; }
  const std::string& Name() const { return location_.name; }

  // The placeholder names a deployment into `signatureFolder` resolves, in order, each
  // once (as written): those of the template's files and, for a form the template
  // lacks and the job does not make, those of the live signature file of that form. Throws std::runtime_error
  // when a live file cannot be read.
  std::vector<std::string> PlaceholderNames(const std::string& signatureFolder) const;

  // The placeholder names of the template's own files, in order, each file's once.
  std::vector<std::string> TemplatePlaceholderNames() const;

  // Deploys the template into `signatureFolder` (with its trailing separator): a
  // staging folder there takes the template's other entries and each signature file
  // filled from `values`, and then replaces the live signature (see StagedSignature);
  // the plain text the job makes is written there too, after the web page. `report`
  // gets a line for each file before it is written. With `inserts`, each placeholder
  // that names one stands for the fragment in force (signature::WriteRewrittenFile).
  // Returns whether the live signature changed. The job's files are used up: it
  // deploys once (a copy of the job deploys again). `flush` and `placement` as
  // StagedSignature takes them. Throws std::runtime_error.
  bool Deploy(const std::string& signatureFolder, UserValues& values,
              const std::function<void(const std::string&)>& report,
              const signature::Inserts* inserts = nullptr, platform::Flush flush = platform::Flush::OnCommit,
              platform::Placement placement = platform::Placement::Replace);

  // Deploys the template as Deploy does, but as the signature `name` (a copy for one
  // mailbox): its files and the template's entries of its name take `name` in its
  // place, and the web page's links into its companion folder follow (see
  // signature::WithRenamedCompanionLinks). The job's files stay for further copies.
  bool DeployCopy(const std::string& signatureFolder, const std::string& name, UserValues& values,
                  const std::function<void(const std::string&)>& report,
                  const signature::Inserts* inserts = nullptr);

  // Whether the template names a mailbox's value, so that it is deployed once per mailbox.
  bool NamesMailboxValues() const;

 private:
  bool DeployAs(const std::string& signatureFolder, const std::string& name, UserValues& values,
                const std::function<void(const std::string&)>& report, const signature::Inserts* inserts,
                bool keep, platform::Flush flush, platform::Placement placement);
  // Points the links of the staged web page `page` into the companion folder of `name`.
  void RenameCompanionLinks(const std::string& page, const std::string& name) const;

  struct File {
    std::string extension;
    LineBuffer lines;
    std::vector<std::string> names;  // its placeholders, each once as first written, in order
  };

  TemplateLocation location_;
  std::vector<File> files_;      // in the order of signature::kSignatureExtensions
  bool makesPlainText_ = false;  // whether the plain text is made from the web page
};
