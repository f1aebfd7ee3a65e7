// The copies of a template for each mailbox, as both updates make them: the mailboxes
// a run looks up (the addresses of the Outlook profile's accounts and of the
// Thunderbird profiles' identities), those of them that take a copy, and the values
// each copy is filled with. A /PATH run keeps the names of the copies it made of each
// template below pennrove's own key, so that a later run removes the copy of a mailbox
// that left, and never a signature of that pattern that it did not make (Outlook
// names its roaming copies the same way).
#include <algorithm>
#include <set>

#include "main/form1.h"
#include "main/template_job.h"
#include "main/user_values.h"
#include "platform/letter_case.h"
#include "signature/signature_folders.h"
#include "signature/user_photo.h"

namespace {

// The subkey of pennrove's own key that records the copies of each template a /PATH
// run made, as a value named after the template.
constexpr const char* kPathCopies = "Mailbox Copies";

bool SameAddress(const std::string& a, const std::string& b) { return platform::EqualIgnoringCase(a, b); }

}  // namespace

std::vector<TForm1::ThunderbirdMailbox> TForm1::ThunderbirdMailboxes() const {
  std::vector<ThunderbirdMailbox> found;
  for (const mailclient::ThunderbirdProfile& profile : clients_.thunderbird) {
    for (mailclient::ThunderbirdIdentity& identity :
         mailclient::IdentitiesOf(mailclient::ReadProfilePrefs(profile.folder)))
      found.push_back({profile.name, std::move(identity.email)});
  }
  return found;
}

TForm1::MailboxLookup TForm1::MailboxesToLookUp(std::vector<mailclient::MailAccount>& accounts) {
  MailboxLookup lookup;
  lookup.wanted = true;
  if (clients_.outlook)
    accounts = mailclient::SignatureAccounts(*registry_, outlook_.version, outlook_.profile);
  for (const mailclient::MailAccount& account : accounts) AddNamesOnce(lookup.addresses, {account.Address()});
  for (const ThunderbirdMailbox& identity : ThunderbirdMailboxes())
    AddNamesOnce(lookup.addresses, {identity.email});
  return lookup;
}

// The address is outside input: a copy's name holds it only when it is one plain file
// name, so no address can reach outside the signature folder.
std::vector<TForm1::MailboxCopy> TForm1::MailboxCopies(const std::vector<mailclient::MailAccount>& accounts,
                                                       const RunEntries& entries) {
  std::vector<MailboxCopy> mailboxes;
  std::set<std::string> seen;  // addresses, folded
  std::set<const FetchedEntry*> covered;
  const auto take = [&](const std::string& address, const std::optional<mailclient::MailAccount>& account,
                        const std::string& who) {
    if (!signature::IsPlainFileName(address) || !signature::IsValidSignatureName(address)) {
      Print("WARNING: " + who +
            " has an address that cannot be part of a file name: no signature of its own");
      return;
    }
    if (seen.insert(platform::FoldedCase(address)).second) mailboxes.push_back({address, account});
  };
  const auto entryOf = [&](const std::string& address, const std::string& who) {
    const FetchedEntry* entry = entries.MailboxOf(address);
    if (entry == nullptr)
      Print(who + ": no directory entry holds " + address + ", so it gets no signature of its own");
    if (entry != nullptr) covered.insert(entry);
    return entry;
  };
  for (const mailclient::MailAccount& account : accounts) {
    const std::string who = "Account " + account.name + " in profile " + outlook_.profile;
    if (entryOf(account.Address(), who)) take(account.Address(), account, who);
  }
  // A Thunderbird identity takes the copy of an account of the same address.
  for (const ThunderbirdMailbox& identity : ThunderbirdMailboxes()) {
    if (seen.count(platform::FoldedCase(identity.email))) continue;
    const std::string who = "Identity " + identity.email + " in Thunderbird profile " + identity.profile;
    if (entryOf(identity.email, who)) take(identity.email, std::nullopt, who);
  }
  // The mailboxes the directory delegates to the user, which no account names.
  for (const FetchedEntry& entry : entries.mailboxes) {
    const std::string address = entry.Attribute("mail");
    if (covered.count(&entry) || address.empty()) continue;
    take(address, std::nullopt, "Mailbox " + address);
  }
  return mailboxes;
}

std::vector<std::unique_ptr<UserValues>> TForm1::MailboxValues(const std::vector<MailboxCopy>& mailboxes,
                                                               const std::vector<std::string>& placeholders,
                                                               const RunEntries& entries) {
  std::vector<std::string> photos;
  for (const std::string& name : placeholders) {
    if (signature::IsPhotoAttribute(name) && NamesMailboxValue({name})) AddNamesOnce(photos, {name});
  }
  std::vector<std::unique_ptr<UserValues>> values;
  for (const MailboxCopy& mailbox : mailboxes) {
    values.push_back(std::make_unique<UserValues>(options_, *defaults_, entries, mailbox.address));
    values.back()->ReadPhotos(photos, [this](const std::string& warning) {
      Print("WARNING: " + warning, EventKind::PhotoIgnored);
    });
  }
  return values;
}

std::string TForm1::CopyFor(const std::string& name, const std::vector<MailboxCopy>& mailboxes,
                            const std::string& email) {
  for (const MailboxCopy& mailbox : mailboxes) {
    if (SameAddress(mailbox.address, email)) return MailboxCopyName(name, mailbox.address);
  }
  return {};
}

std::vector<std::string> TForm1::RecordPathCopies(const std::string& name,
                                                  const std::vector<std::string>& copies) {
  if (options_.preview) return {};
  const std::vector<std::string> recorded = ReadOwnRecord(kPathCopies, name);
  std::vector<std::string> both = recorded;
  AddNamesOnce(both, copies);
  WriteOwnRecord(kPathCopies, name, both);
  SaveRegistry();
  return recorded;
}

void TForm1::RemovePathCopies(const std::string& name, const std::vector<std::string>& recorded,
                              const std::vector<std::string>& copies) {
  if (options_.preview) return;
  for (const std::string& copy : recorded) {
    const bool kept = std::any_of(copies.begin(), copies.end(),
                                  [&](const std::string& other) { return SameAddress(other, copy); });
    const bool ours = platform::FoldedCase(copy).starts_with(platform::FoldedCase(name + " ("));
    if (!kept && ours && signature::IsValidSignatureName(copy)) RemoveSignature(copy, copies);
  }
  WriteOwnRecord(kPathCopies, name, copies);
  SaveRegistry();
}
