// The mail client's registry values: its version, its default profile, the default
// signatures of the mail accounts of a profile, the signatures of its common mail
// settings, and the settings that decide whether it reads the signature folder at all.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace mailclient {

// The binary registry form of a signature name (UTF-8): its UTF-16 little-endian
// units, then one zero unit.
std::string SignatureName(const std::string& templateName);

// The last two characters of the mail client's version value ("Outlook.Application.16"
// gives "16"), read below HKEY_CLASSES_ROOT; empty when the version key or value is
// missing.
std::string ReadVersion(platform::Registry& registry);

// The version as a number ("16" gives 16); 0 when it is empty or not a number.
int VersionNumber(const std::string& outlookVersion);

// The mail client's default profile, below HKEY_CURRENT_USER: the text value
// "DefaultProfile" of Software\Microsoft\Office\<version>.0\Outlook (version 15 and
// later) or of the Windows Messaging Subsystem's Profiles key (older versions);
// "OUTLOOK" when that value is missing, empty or not text.
std::string DefaultProfile(platform::Registry& registry, const std::string& outlookVersion);

// The value "Signatures" of Software\Microsoft\Office\<version>.0\Common\General below
// HKEY_CURRENT_USER: the name of the signature folder that the mail client in another
// language uses. Empty when the key or value is missing or not text. Not checked: see
// signature::SignatureFolderName.
std::string ReadSignatureFolderName(platform::Registry& registry, const std::string& outlookVersion);

// Whether the user runs the new Outlook, which reads no signature files: on version
// 16, the value "UseNewOutlook" of Software\Microsoft\Office\16.0\Outlook\Preferences
// below HKEY_CURRENT_USER is the integer 1.
bool UsesNewOutlook(platform::Registry& registry, const std::string& outlookVersion);

// Whether `named` is the signature `name` or, with `copies`, one of its copies for a
// mailbox, "<name> (<address>)", letter case aside.
bool IsSignatureOrCopy(const std::string& named, const std::string& name, bool copies);

// Deletes the signature values that name `signatureName` (as text or in binary form,
// letter case aside) from the accounts of the profile (every Windows Messaging
// Subsystem account key 1 to 9, qualifying or not, and the Office profile's accounts)
// and from the common settings, below HKEY_CURRENT_USER; with `copies`, also those that
// name a copy of it for a mailbox, "<signatureName> (<address>)". A value of any other
// type names no signature and is left as it is.
void DeleteSignatureValues(platform::Registry& registry, const std::string& profileName,
                           const std::string& outlookVersion, const std::string& signatureName,
                           bool copies = false);

// One mail account of a profile that an update with /APPLY names the signature in: its
// key below HKEY_CURRENT_USER and its name, the value "Account Name" (text, or UTF-16
// little-endian bytes up to the first zero unit) or, without one, the key's own name.
struct MailAccount {
  std::string key;
  std::string name;
  // The account's SMTP address where its key holds one apart from the name (an
  // "Email" value, text or UTF-16 little-endian bytes, holding an "@"); else empty.
  std::string email;

  // The address of the account's mailbox: its email, else its name.
  const std::string& Address() const { return email.empty() ? name : email; }

  bool operator==(const MailAccount&) const = default;
};

// The accounts an update with /APPLY names the signature in, in the order it plans
// them: the Windows Messaging Subsystem accounts 1 to 9 of the profile that take a
// signature (a "MAPI Provider" of 5, the mail provider, or an "Email" value), then, on
// version 15 and later, the profile's accounts below
// Software\Microsoft\Office\<version>.0\Outlook (each subkey of its
// 9375CFF0413111d3B88A00104B2A6676 key that holds an "Account Name" value). Reads only;
// throws when a "MAPI Provider" is not a 32-bit integer.
std::vector<MailAccount> SignatureAccounts(platform::Registry& registry, const std::string& outlookVersion,
                                           const std::string& profileName);

// Whether the profile exists below HKEY_CURRENT_USER: as a Windows Messaging Subsystem
// profile, or (version 15 and later) below Software\Microsoft\Office\<version>.0\Outlook\Profiles.
bool ProfileExists(platform::Registry& registry, const std::string& outlookVersion,
                   const std::string& profileName);

// One registry value below HKEY_CURRENT_USER as an update would leave it, and how that
// compares with what is there now.
struct PlannedValue {
  enum class Change { New, Changed, Unchanged, Deleted };

  std::string key;  // as Registry::OpenKey takes it, below HKEY_CURRENT_USER
  std::string name;
  platform::RegistryValueType type = platform::RegistryValueType::None;  // None: deleted
  std::string data;                                                      // Text: the text; Binary: the bytes
  std::int32_t number = 0;                                               // Integer: the number
  Change change = Change::New;  // New: missing now; Changed: there with other data or type
  // Whether the value belongs to the profile's accounts (their defaults, and the
  // roaming toggle that lets Outlook read them) or to the common mail settings.
  enum class Scope { Accounts, Common };
  Scope scope = Scope::Accounts;

  bool operator==(const PlannedValue&) const = default;
};

// Whether carrying out `value` sets a default signature: it writes a signature's name
// (text or binary) where the value held another or none. The roaming toggle (an
// integer) and a deleted value set none.
bool SetsDefault(const PlannedValue& value);

// Every value below HKEY_CURRENT_USER that an update with these switches writes or
// deletes, in the order it does so, with what each would hold; a value it deletes
// that is missing now is left out. Reads only, so that a preview can say what a real
// run would do. With `apply`, scope Accounts: "New Signature" (and with `reply`
// "Reply-Forward Signature") of each of SignatureAccounts, as SignatureName, but as
// text in the Office profile of version 16 and later; then, on version 16,
// "DisableRoamingSignaturesTemporaryToggle" = 1 (32-bit integer) in the Setup subkey
// of Software\Microsoft\Office\16.0\Outlook when that key exists, so that Outlook for
// Microsoft 365 does not replace the local signatures with those it keeps in the
// mailbox. Scope Common: "NewSignature" and "Reply-Forward" of
// Software\Microsoft\Office\<version>.0\Common\MailSettings when that key exists,
// deleted, or with `force` written as text (the reply one only with `reply`). With
// `apply` and `accounts`, the accounts the plan gives the signature (SignatureAccounts
// as it read them) go to `accounts`.
std::vector<PlannedValue> PlanUpdate(platform::Registry& registry, const std::string& outlookVersion,
                                     const std::string& profileName, const std::string& templateName,
                                     bool apply, bool reply, bool force,
                                     std::vector<MailAccount>* accounts = nullptr);

// The signatures chosen for one mail account: for new messages and for replies and
// forwards; an empty name chooses none.
struct AccountSignatures {
  std::string newMessages;
  std::string replies;
};

// As PlanUpdate with /APPLY, but each account of the profile takes the signatures that
// `choose` names for it (values of a kind it names none for are left as they are); the
// roaming signatures are turned off when any account takes one; the common settings
// are written with `commonNew` and `commonReply`, or deleted where those are empty.
// Reads only.
std::vector<PlannedValue> PlanChosenDefaults(
    platform::Registry& registry, const std::string& outlookVersion, const std::string& profileName,
    const std::function<AccountSignatures(const MailAccount&)>& choose, const std::string& commonNew,
    const std::string& commonReply);

// Carries out the values of `plan` (as PlanUpdate gives it) that change, of `scope`
// only when one is given: writes each New or Changed value and deletes each Deleted
// one, so that values already holding what an update would write are not written
// again. Keys are opened, never made, but for the roaming-signatures Setup key, made
// when missing in an Outlook key that exists; a value whose key is missing is left
// out.
void WritePlannedValues(platform::Registry& registry, const std::vector<PlannedValue>& plan,
                        std::optional<PlannedValue::Scope> scope = std::nullopt);

}  // namespace mailclient
