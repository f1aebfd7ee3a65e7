#include "main/user_values.h"

#include <algorithm>

#include "main/run_options.h"
#include "main/template_job.h"
#include "platform/letter_case.h"
#include "signature/defaults_file.h"
#include "signature/placeholder_scan.h"
#include "signature/placeholders.h"
#include "text/ascii.h"

using signature::ValueEntry;

const FetchedEntry* RunEntries::ManagerOf(const FetchedEntry* entry) const {
  if (entry == nullptr) return nullptr;
  const std::string dn = entry->Attribute("manager");
  if (dn.empty()) return nullptr;
  const auto found = std::find_if(managers.begin(), managers.end(), [&](const FetchedEntry& manager) {
    return text::AsciiEqualIgnoringCase(manager.Dn(), dn);
  });
  return found == managers.end() ? nullptr : &*found;
}

// The server found the mailboxes by its own matching rule, which folds the case of every
// letter: an address that differs from the entry's in the case of "Ë" alone must find
// its entry here too.
const FetchedEntry* RunEntries::MailboxOf(const std::string& address) const {
  if (address.empty()) return nullptr;
  for (const FetchedEntry& mailbox : mailboxes) {
    if (platform::EqualIgnoringCase(mailbox.Attribute("mail"), address)) return &mailbox;
    for (const std::string& proxy : mailbox.Values("proxyAddresses")) {
      if (platform::EqualIgnoringCase(proxy, "smtp:" + address)) return &mailbox;
    }
  }
  return nullptr;
}

EntryAttributes AttributesByEntry(const std::vector<std::string>& names) {
  EntryAttributes asked;
  for (const std::string& name : names) {
    const signature::ValueName split = signature::SplitValueName(name);
    switch (split.entry) {
      case ValueEntry::User:
        AddNamesOnce(asked.user, {split.attribute});
        break;
      case ValueEntry::Manager:
        asked.namesManager = true;
        AddNamesOnce(asked.user, {"manager"});
        AddNamesOnce(asked.managers, {split.attribute});
        break;
      case ValueEntry::Mailbox:
        asked.namesMailbox = true;
        AddNamesOnce(asked.mailboxes, {split.attribute});
        break;
      case ValueEntry::MailboxManager:
        asked.namesMailbox = asked.namesManager = true;
        AddNamesOnce(asked.mailboxes, {"manager"});
        AddNamesOnce(asked.managers, {split.attribute});
        break;
    }
  }
  return asked;
}

bool NamesMailboxValue(const std::vector<std::string>& names) {
  return std::any_of(names.begin(), names.end(), [](const std::string& name) {
    const ValueEntry entry = signature::SplitValueName(name).entry;
    return entry == ValueEntry::Mailbox || entry == ValueEntry::MailboxManager;
  });
}

UserValues::UserValues(const RunOptions& options, const TDefaultsFile& defaults, const RunEntries& entries,
                       std::string mailbox)
    : options_(options), defaults_(defaults), entries_(entries), mailbox_(std::move(mailbox)) {}

const FetchedEntry* UserValues::EntryOf(const std::string& name, std::string& attribute) const {
  const signature::ValueName split = signature::SplitValueName(name);
  attribute = split.attribute;
  const FetchedEntry* user = entries_.user ? &*entries_.user : nullptr;
  const FetchedEntry* mailbox = mailbox_.empty() ? user : entries_.MailboxOf(mailbox_);
  switch (split.entry) {
    case ValueEntry::User:
      return user;
    case ValueEntry::Manager:
      return entries_.ManagerOf(user);
    case ValueEntry::Mailbox:
      return mailbox;
    case ValueEntry::MailboxManager:
      return entries_.ManagerOf(mailbox);
  }
  return nullptr;
}

const std::string& UserValues::Value(const std::string& name) {
  const auto known = values_.find(name);
  if (known != values_.end()) return known->second;
  const auto valueSwitch = [this](const std::string& placeholder) { return options_.Value(placeholder); };
  const auto lookup = [this](const std::string& placeholder) {
    std::string attribute;
    const FetchedEntry* entry = EntryOf(placeholder, attribute);
    return entry ? entry->Attribute(attribute) : std::string();
  };
  return values_.emplace(name, signature::ResolveValue(name, valueSwitch, lookup, defaults_)).first->second;
}

std::string UserValues::Source(const std::string& name) const {
  if (options_.Value(name)) return "/VALUE-";
  std::string attribute;
  const FetchedEntry* entry = EntryOf(name, attribute);
  const bool inDirectory =
      entry && (signature::IsPhotoAttribute(name) ? !entry->BinaryAttribute(attribute).empty()
                                                  : !entry->Attribute(attribute).empty());
  if (inDirectory) {
    switch (signature::SplitValueName(name).entry) {
      case ValueEntry::User:
        return "directory";
      case ValueEntry::Manager:
        return "manager";
      case ValueEntry::Mailbox:
        return mailbox_.empty() ? "directory" : "mailbox " + mailbox_;
      case ValueEntry::MailboxManager:
        return mailbox_.empty() ? "manager" : "manager of mailbox " + mailbox_;
    }
  }
  return defaults_.Read(name).empty() ? "empty" : "defaults";
}

void UserValues::ReadPhotos(const std::vector<std::string>& names,
                            const std::function<void(const std::string&)>& warn) {
  const auto valueSwitch = [this](const std::string& placeholder) { return options_.Value(placeholder); };
  const auto lookup = [this](const std::string& placeholder) {
    std::string attribute;
    const FetchedEntry* entry = EntryOf(placeholder, attribute);
    return entry ? entry->BinaryAttribute(attribute) : std::string();
  };
  for (const std::string& name : names) {
    signature::PhotoFault fault = signature::PhotoFault::None;
    photos_[text::AsciiLowerCase(name)] =
        signature::ReadPhoto(signature::ResolveValue(name, valueSwitch, lookup, defaults_), fault);
    if (fault == signature::PhotoFault::TooLarge) {
      warn("The photo in " + name + " is over " + std::to_string(signature::kMaxPhotoBytes / 1024 / 1024) +
           " MB and counts as empty");
    } else if (fault == signature::PhotoFault::Unreadable) {
      warn("The photo in " + name +
           " is no JPEG, PNG or GIF picture whose header can be read and counts as empty");
    }
  }
}

const signature::Picture* UserValues::Photo(const std::string& name) const {
  const auto found = photos_.find(text::AsciiLowerCase(name));
  return found == photos_.end() || !found->second ? nullptr : &*found->second;
}
