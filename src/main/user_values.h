// UserValues: the values a signature is filled with for one mailbox of the user. Each
// placeholder's value is looked for in one order (its /VALUE- switch, the directory,
// the defaults file) and resolved once, however many files and lines name it; the
// rewrite, the emptiness test of conditional units and the preview's lines all ask
// here. A placeholder's prefix names the entry its attribute is read from (see
// signature::SplitValueName): the user's, the user's manager's, the mailbox's or the
// mailbox's manager's.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "directory/fetched_entry.h"
#include "signature/user_photo.h"

class TDefaultsFile;
struct RunOptions;

// The directory entries a run fills signatures from, read once: the user's, the
// managers they name and the mailboxes of the user's accounts. The run's searches fill
// it; a caller that has the entries already can fill it from them.
struct RunEntries {
  std::optional<FetchedEntry> user;
  std::vector<FetchedEntry> managers;
  std::vector<FetchedEntry> mailboxes;

  // The manager whose DN the manager attribute of `entry` holds (letter case aside);
  // null for none or an entry not among `managers`.
  const FetchedEntry* ManagerOf(const FetchedEntry* entry) const;

  // The mailbox whose mail is `address`, or whose proxyAddresses holds "smtp:" and
  // `address`, the case of every letter aside (platform::EqualIgnoringCase); null for
  // none.
  const FetchedEntry* MailboxOf(const std::string& address) const;
};

// The attribute names to ask of each kind of entry for the placeholders `names`: the
// user's (with "manager" when a manager's value is named), the managers' and the
// mailboxes' (with "manager" when a mailbox's manager's value is named).
struct EntryAttributes {
  std::vector<std::string> user;
  std::vector<std::string> managers;
  std::vector<std::string> mailboxes;
  bool namesManager = false;  // a %manager.*% or %mailbox.manager.*% value
  bool namesMailbox = false;  // a %mailbox.*% value
};
EntryAttributes AttributesByEntry(const std::vector<std::string>& names);

// Whether any of `names` is a mailbox's value (%mailbox.*%, %mailbox.manager.*%).
bool NamesMailboxValue(const std::vector<std::string>& names);

class UserValues {
 public:
  // Fills from `entries` for the mailbox of `mailbox` (an address; empty: the user's own
  // entry stands for the mailbox). `options`, `defaults` and `entries` must outlive this
  // object; `entries` may be filled after construction, before the first value.
  UserValues(const RunOptions& options, const TDefaultsFile& defaults, const RunEntries& entries,
             std::string mailbox = {});
  UserValues(const UserValues&) = delete;
  UserValues& operator=(const UserValues&) = delete;

  // The value of the placeholder `name` (UTF-8); empty when nothing gives one.
  const std::string& Value(const std::string& name);

  // Where Value finds the value: "/VALUE-", the entry it comes from ("directory" for
  // the user's, "manager", "mailbox <address>", "manager of mailbox <address>"),
  // "defaults" or "empty". For a photo placeholder, the directory's binary value counts.
  std::string Source(const std::string& name) const;

  // Reads the photo for each photo placeholder of `names` (by the same order as any
  // value) once; `warn` gets the text of a warning for each that is over the size
  // limit or no picture that can be read, which then counts as no photo.
  void ReadPhotos(const std::vector<std::string>& names, const std::function<void(const std::string&)>& warn);

  // The photo read for the photo placeholder `name`; null when there is none.
  const signature::Picture* Photo(const std::string& name) const;

  // The mailbox's address; empty for the user's own entry.
  const std::string& Mailbox() const { return mailbox_; }

 private:
  // The entry the placeholder `name` reads, and the attribute it reads there.
  const FetchedEntry* EntryOf(const std::string& name, std::string& attribute) const;

  const RunOptions& options_;
  const TDefaultsFile& defaults_;
  const RunEntries& entries_;
  std::string mailbox_;
  std::unordered_map<std::string, std::string> values_;
  // The photos by lower-cased placeholder name.
  std::map<std::string, std::optional<signature::Picture>> photos_;
};
