// StagedSignature: an update builds the new signature completely beside the live one,
// in a staging folder inside the signature folder, and only then moves it into place
// entry by entry, each by one rename. So a failure while copying or rewriting leaves the
// user's working signature exactly as it was, and a killed run leaves every file either
// old or new, never half-written or unfilled.
//
// The staging folder is ".pennrove-staging-<process id>-<random>". Once complete it is
// renamed ".pennrove-ready-<process id>-<random>": from then on its entries are meant
// to go live, and a later run that finds it after its run ended moves what is left of
// it into place (or, when that fails, throws it away). A folder being replaced is first
// renamed aside as ".pennrove-trash-<process id>-<random>" and removed once the new one
// is in its place.
#pragma once

#include <string>

namespace signature {

class StagedSignature {
 public:
  // Refuses a template folder holding a link, before anything is touched; then clears
  // away what ended runs left in `signatureFolder` (as SignatureFolder gives it, with
  // its trailing separator; created when missing), and copies the template folder into
  // a fresh staging folder inside it. Throws std::runtime_error
  // ("Template holds a link: <path>", "Could not copy ...", "Could not create ...").
  StagedSignature(const std::string& templatePath, const std::string& signatureFolder);
  // Removes the staging folder unless Commit moved it into place.
  ~StagedSignature();
  StagedSignature(const StagedSignature&) = delete;
  StagedSignature& operator=(const StagedSignature&) = delete;

  // The staging folder with its trailing separator: the new signature's files are
  // rewritten here.
  const std::string& Folder() const { return folder_; }

  // Moves every entry of the staging folder into the signature folder, replacing live
  // entries of the same names: folders first, then files. Before anything moves it
  // checks that every file can take its place (no folder stands in the way); a failure
  // then throws and leaves the live signature untouched. A failure while moving throws
  // and leaves the rest for the next run to complete.
  void Commit();

 private:
  std::string signatureFolder_;
  std::string folder_;
  bool committed_ = false;
};

// Throws std::runtime_error "Template holds a link: <path>" when the folder, at any
// depth, holds a symbolic link (Windows: a reparse point such as a junction). Links
// are never followed while looking.
void RefuseLinks(const std::string& folder);

}  // namespace signature
