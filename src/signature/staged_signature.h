// StagedSignature: an update builds the new signature completely beside the live one,
// in a staging folder inside the signature folder, and only then moves it into place
// entry by entry, each by one rename. So a failure while copying or rewriting leaves the
// user's working signature exactly as it was, and a killed run leaves every file either
// old or new, never half-written or unfilled.
//
// The staging folder is a work folder of kind "staging" (see platform/leftovers.h).
// Once complete it is renamed to one of kind "ready": from then on its entries are
// meant to go live, and the next run in the folder moves what is left of it into place
// (or, when that fails, throws it away). It holds a record, ".pennrove-swap", of the
// identity of each folder it brings: a folder replaces the live one of its name by one
// exchange of the two where the file system can do that, after which the ready folder
// holds the old one, which the record tells apart from the new. Elsewhere the live
// folder is first renamed into the ready folder (".pennrove-old-<n>", n counting the
// folders of the record) and the new one renamed into its place; between the two, the
// ready folder still holds the new one for the next run to move in.
//
// Runs in one signature folder take turns (SignatureFolderTurn), so a run never meets
// another's half-done work; what a killed run left is completed or rolled back when the
// next run takes its turn.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/file_lock.h"
#include "platform/replacement_file.h"

namespace signature {

// How long a run waits for another run's turn in the signature folder.
inline constexpr std::chrono::milliseconds kTurnWait = std::chrono::seconds(60);

// A template that cannot be deployed as it is (see CheckTemplate).
class TemplateError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One run's turn in a signature folder: held from construction to destruction, while
// other runs wait (a process that ends releases it). Taking it creates the folder when
// missing (`signatureFolder` as SignatureFolder gives it, with its trailing separator)
// and then clears away what ended runs left there: an interrupted move into place is
// completed, or rolled back when it cannot be, and the rest is removed. The turn is the
// lock file ".pennrove-lock" in the folder, removed with the turn, as are the folders
// the turn made when they are still empty: a run that deploys nothing leaves nothing.
// Throws std::runtime_error ("Could not create ...", "Could not lock ...").
class SignatureFolderTurn {
 public:
  // Waits at most `wait` for another run's turn to end, then throws "Another run of
  // pennrove has held the signature folder for <seconds> seconds", nothing touched: a
  // run behind a stopped one, or one stalled on a share, never waits for ever.
  explicit SignatureFolderTurn(const std::string& signatureFolder,
                               std::chrono::milliseconds wait = kTurnWait);
  ~SignatureFolderTurn();
  SignatureFolderTurn(const SignatureFolderTurn&) = delete;
  SignatureFolderTurn& operator=(const SignatureFolderTurn&) = delete;

  // What ended runs left that could not be removed ("Could not remove <path>:
  // <reason>"): it harms no signature, and the next turn tries again.
  const std::vector<std::string>& Problems() const { return problems_; }

 private:
  std::vector<std::string> problems_;
  std::vector<std::filesystem::path> made_;  // the folders this turn made, outermost first
  std::optional<platform::FileLock> lock_;
};

class StagedSignature {
 public:
  // Checks the template folder (CheckTemplate) before anything is touched; then makes
  // a fresh staging folder inside `signatureFolder` (as SignatureFolder gives it, with
  // its trailing separator; created when missing) and copies the template into it.
  // With `written`, the files named there (directly in the template folder, letter
  // case aside) are the caller's to write into Folder(), and the template's other
  // entries are copied only at Commit, and only when the signature changes (staged
  // entries win over the template's). With `stagedName`, the template's entries of the
  // signature `templateName` (see BelongsToSignature) take that name in its place:
  // "acme_files" of "acme" becomes "acme (info@corp.example)_files" of a copy of that
  // name. An empty `templatePath` stages the caller's entries alone. The caller holds
  // the folder's turn. With Flush::ByCaller, Commit puts nothing on disk itself: the
  // caller has flushed the staged entries before (one pass for many staged signatures,
  // platform::FlushTrees) and flushes `signatureFolder` after. With Placement::Create,
  // `signatureFolder` is itself a staging folder of the caller's that nobody reads yet:
  // the files are written into it directly and Commit only copies the template's other
  // entries there (and returns true). Throws
  // std::runtime_error ("Template holds a link: <path>", "Could not copy ...", "Could
  // not create ...").
  StagedSignature(const std::string& templatePath, const std::string& signatureFolder,
                  const std::vector<std::string>& written = {}, const std::string& templateName = {},
                  const std::string& stagedName = {}, platform::Flush flush = platform::Flush::OnCommit,
                  platform::Placement placement = platform::Placement::Replace);
  // Removes the staging folder unless Commit moved it into place.
  ~StagedSignature();
  StagedSignature(const StagedSignature&) = delete;
  StagedSignature& operator=(const StagedSignature&) = delete;

  // The staging folder with its trailing separator: the new signature's files are
  // rewritten here.
  const std::string& Folder() const { return folder_; }

  // Moves every entry of the staging folder into the signature folder, replacing live
  // entries of the same names: folders first, then files. Before anything moves it
  // checks that every entry can take its place (no folder stands where a file goes and
  // no file where a folder goes); a failure then throws and leaves the live signature
  // untouched. A failure while moving throws and leaves the rest for the next run to
  // complete. Returns true.
  //
  // When every entry of the staging folder (with the template's entries it is still to
  // take) equals the live entry of its name already (a
  // file by its bytes; a folder by its entries, both ways and at every depth, so that a
  // file the swap would drop counts as a difference), nothing moves: the live files keep
  // their bytes and times, the staging folder is removed, and it returns false. A logon
  // with nothing new thus leaves the signature as it was.
  bool Commit();

  // Whether Commit would move anything: the comparison Commit makes first, made once.
  bool Changed();

 private:
  void CopyTemplate();

  std::string signatureFolder_;
  std::string folder_;
  std::string templatePath_;
  std::vector<std::string> written_;
  std::string templateName_;
  std::string stagedName_;
  platform::Flush flush_;
  bool inPlace_ = false;
  std::optional<bool> changed_;
  bool committed_ = false;
};

// Throws TemplateError naming the path when the template folder cannot be deployed as
// it is: when it holds, at any depth, a symbolic link (Windows: a reparse
// point such as a junction) ("Template holds a link: <path>"), a folder more than 32
// levels below it ("Template folder is nested too deeply: <path>"), or a file larger
// than 64 MB ("Template file is larger than 64 MB: <path>"); or when an entry directly
// in it has a name beginning ".pennrove-", which this program keeps for its own work
// ("Template holds a name kept for the program's own work: <path>"). Links are never
// followed while looking.
void CheckTemplate(const std::string& folder);

}  // namespace signature
