// The mail client's registry values. Outlook names the default signature of each mail
// account of a profile in values of the account's key: binary in the Windows Messaging
// Subsystem profiles that Outlook 2010 and older read and in the Office 15.0 profiles of
// Outlook 2013, text in the Office 16.0 profiles of Outlook 2016 to Microsoft 365. The
// forced signature of its common mail settings is text. Keys are opened, never made,
// but for the one Setup key that holds the roaming-signatures switch.
#include "mailclient/mail_settings.h"

#include <functional>
#include <memory>
#include <vector>

#include "platform/letter_case.h"
#include "text/ascii.h"
#include "text/numbers.h"
#include "text/utf16.h"
#include "text/utf8.h"

namespace mailclient {

namespace {

constexpr const char* kVersionKey = "\\Outlook.Application\\CurVer";
constexpr int kFirstAccount = 1;
constexpr int kLastAccount = 9;  // the account number is one digit, so 10 and up are never visited
constexpr std::int32_t kMailProvider = 5;

constexpr const char* kNewSignature = "New Signature";
constexpr const char* kReplySignature = "Reply-Forward Signature";
constexpr const char* kCommonNewSignature = "NewSignature";
constexpr const char* kCommonReplySignature = "Reply-Forward";
constexpr const char* kDefaultProfile = "OUTLOOK";
constexpr const char* kAccountsKey = "9375CFF0413111d3B88A00104B2A6676";

// The first version that keeps its profiles below its own Office key, and the first
// that names the account signatures as text there.
constexpr int kOfficeProfiles = 15;
constexpr int kTextAccountSignatures = 16;
constexpr int kRoamingSignatures = 16;  // Outlook for Microsoft 365 and its siblings

std::string OfficeKey(const std::string& outlookVersion) {
  return "\\Software\\Microsoft\\Office\\" + outlookVersion + ".0";
}

std::string MessagingProfilesKey() {
  return "\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles";
}

std::string AccountKey(const std::string& profileName, int account) {
  return MessagingProfilesKey() + "\\" + profileName + "\\" + kAccountsKey + "\\0000000" +
         std::to_string(account);
}

using platform::Registry;
using platform::RegistryKey;
using platform::RegistryRoot;
using Keys = std::vector<std::unique_ptr<RegistryKey>>;

// The account keys of a profile of version 15 and later: every subkey of the profile's
// accounts key that holds an "Account Name" value, whatever its name. Empty before
// version 15 and when the profile does not exist.
Keys OfficeAccountKeys(Registry& registry, const std::string& outlookVersion,
                       const std::string& profileName) {
  Keys accounts;
  if (VersionNumber(outlookVersion) < kOfficeProfiles) return accounts;
  const std::string parent =
      OfficeKey(outlookVersion) + "\\Outlook\\Profiles\\" + profileName + "\\" + kAccountsKey;
  const std::unique_ptr<RegistryKey> accountsKey = registry.Open(RegistryRoot::CurrentUser, parent);
  if (!accountsKey) return accounts;
  for (const std::string& name : accountsKey->SubKeyNames()) {
    std::unique_ptr<RegistryKey> account = registry.Open(RegistryRoot::CurrentUser, parent + "\\" + name);
    if (account && account->ValueExists("Account Name")) accounts.push_back(std::move(account));
  }
  return accounts;
}

// The mail accounts 1 to 9 of the profile under the Windows Messaging Subsystem that exist.
Keys MessagingAccountKeys(Registry& registry, const std::string& profileName) {
  Keys accounts;
  for (int account = kFirstAccount; account <= kLastAccount; ++account) {
    if (auto key = registry.Open(RegistryRoot::CurrentUser, AccountKey(profileName, account)))
      accounts.push_back(std::move(key));
  }
  return accounts;
}

std::string CommonSettingsKey(const std::string& outlookVersion) {
  return OfficeKey(outlookVersion) + "\\Common\\MailSettings\\";
}

// The signature name a binary signature value holds: its UTF-16 little-endian units,
// up to the first zero unit, as SignatureName writes them.
std::string BinaryName(const std::string& bytes) {
  return text::EncodeUtf8(text::DecodeUtf16LittleEndian(bytes), 0xFFFD);
}

// Whether the account key takes the signature: a mail provider account, or any
// account with an "Email" value.
bool AccountTakesSignature(const RegistryKey& account) {
  const bool mailProvider =
      account.ValueExists("MAPI Provider") && account.ReadInteger("MAPI Provider") == kMailProvider;
  const bool hasEmail = account.ValueExists("Email");
  return mailProvider || hasEmail;
}

// Whether the value of the key names the signature `name`, as text or in binary form.
// A value of another type is no signature name, whatever it holds.
bool ValueNames(const RegistryKey& key, const char* value, const std::string& name, bool copies) {
  switch (key.ValueType(value)) {
    case platform::RegistryValueType::Text:
      return IsSignatureOrCopy(key.ReadString(value), name, copies);
    case platform::RegistryValueType::Binary:
      return IsSignatureOrCopy(BinaryName(key.ReadBinary(value)), name, copies);
    default:
      return false;
  }
}

void DeleteIfNames(RegistryKey& key, const char* value, const std::string& name, bool copies) {
  if (ValueNames(key, value, name, copies)) key.DeleteValue(value);
}

// The text value `name` of the key `path` below the current user's root; empty when
// the key or value is missing or the value is not text.
std::string ReadTextOrEmpty(Registry& registry, const std::string& path, const char* name) {
  const std::unique_ptr<RegistryKey> key = registry.Open(RegistryRoot::CurrentUser, path);
  if (!key || key->ValueType(name) != platform::RegistryValueType::Text) return {};
  return key->ReadString(name);
}

}  // namespace

std::string SignatureName(const std::string& templateName) {
  const std::u16string units = text::DecodeUtf8Lenient(templateName);
  return text::EncodeUtf16LittleEndian(units + u'\0');
}

std::string ReadVersion(Registry& registry) {
  const std::unique_ptr<RegistryKey> key = registry.Open(RegistryRoot::ClassesRoot, kVersionKey);
  const std::string value = key && key->ValueExists("") ? key->ReadString("") : std::string();
  return value.size() < 2 ? value : value.substr(value.size() - 2);
}

int VersionNumber(const std::string& outlookVersion) {
  return text::ReadNumber<int>(outlookVersion).value_or(0);
}

std::string DefaultProfile(Registry& registry, const std::string& outlookVersion) {
  const std::string key = VersionNumber(outlookVersion) >= kOfficeProfiles
                              ? OfficeKey(outlookVersion) + "\\Outlook"
                              : MessagingProfilesKey();
  const std::string profile = ReadTextOrEmpty(registry, key, "DefaultProfile");
  return profile.empty() ? kDefaultProfile : profile;
}

std::string ReadSignatureFolderName(Registry& registry, const std::string& outlookVersion) {
  return ReadTextOrEmpty(registry, OfficeKey(outlookVersion) + "\\Common\\General", "Signatures");
}

bool IsSignatureOrCopy(const std::string& named, const std::string& name, bool copies) {
  if (platform::EqualIgnoringCase(named, name)) return true;
  const std::string opening = name + " (";
  return copies && named.size() > opening.size() + 1 && named.back() == ')' &&
         platform::EqualIgnoringCase(named.substr(0, opening.size()), opening);
}

bool UsesNewOutlook(Registry& registry, const std::string& outlookVersion) {
  if (VersionNumber(outlookVersion) != kRoamingSignatures) return false;
  const std::unique_ptr<RegistryKey> preferences =
      registry.Open(RegistryRoot::CurrentUser, OfficeKey(outlookVersion) + "\\Outlook\\Preferences");
  return preferences && preferences->ValueType("UseNewOutlook") == platform::RegistryValueType::Integer &&
         preferences->ReadInteger("UseNewOutlook") == 1;
}

void DeleteSignatureValues(Registry& registry, const std::string& profileName,
                           const std::string& outlookVersion, const std::string& signatureName, bool copies) {
  Keys accounts = OfficeAccountKeys(registry, outlookVersion, profileName);
  for (auto& account : MessagingAccountKeys(registry, profileName)) accounts.push_back(std::move(account));
  for (const auto& account : accounts) {
    DeleteIfNames(*account, kNewSignature, signatureName, copies);
    DeleteIfNames(*account, kReplySignature, signatureName, copies);
  }
  if (const auto settings = registry.Open(RegistryRoot::CurrentUser, CommonSettingsKey(outlookVersion))) {
    DeleteIfNames(*settings, kCommonNewSignature, signatureName, copies);
    DeleteIfNames(*settings, kCommonReplySignature, signatureName, copies);
  }
}

namespace {

// The name of the account of `account`, whose key is `path` (see MailAccount), when
// its "Account Name" value is of the type `type`.
std::string AccountName(const RegistryKey& account, const std::string& path,
                        platform::RegistryValueType type) {
  switch (type) {
    case platform::RegistryValueType::Text:
      return account.ReadString("Account Name");
    case platform::RegistryValueType::Binary:
      return text::EncodeUtf8(text::DecodeUtf16LittleEndian(account.ReadBinary("Account Name")), 0xFFFD);
    default:
      return path.substr(path.rfind('\\') + 1);
  }
}

// The account's "Email" value, when it is text or UTF-16 bytes that hold an "@".
std::string AccountEmail(const RegistryKey& account) {
  std::string email;
  switch (account.ValueType("Email")) {
    case platform::RegistryValueType::Text:
      email = account.ReadString("Email");
      break;
    case platform::RegistryValueType::Binary:
      email = text::EncodeUtf8(text::DecodeUtf16LittleEndian(account.ReadBinary("Email")), 0xFFFD);
      break;
    default:
      break;
  }
  return email.find('@') == std::string::npos ? std::string() : email;
}

// How writing `planned` into `key` compares with what that key holds now.
PlannedValue::Change CompareWithNow(const RegistryKey& key, const PlannedValue& planned) {
  const platform::RegistryValueType now = key.ValueType(planned.name);
  if (now == platform::RegistryValueType::None) return PlannedValue::Change::New;
  bool same = false;
  if (now == planned.type) {
    switch (now) {
      case platform::RegistryValueType::Text:
        same = key.ReadString(planned.name) == planned.data;
        break;
      case platform::RegistryValueType::Binary:
        same = key.ReadBinary(planned.name) == planned.data;
        break;
      case platform::RegistryValueType::Integer:
        same = key.ReadInteger(planned.name) == planned.number;
        break;
      default:
        break;
    }
  }
  return same ? PlannedValue::Change::Unchanged : PlannedValue::Change::Changed;
}

// Adds a value written into `key`.
void PlanWrite(const RegistryKey& key, std::vector<PlannedValue>& plan, PlannedValue planned) {
  planned.change = CompareWithNow(key, planned);
  plan.push_back(std::move(planned));
}

// Adds the deletion of a value of `key`, whose path is `path`, when the value is there.
void PlanDelete(const RegistryKey& key, std::vector<PlannedValue>& plan, const std::string& path,
                const char* name) {
  if (key.ValueExists(name))
    plan.push_back({path, name, platform::RegistryValueType::None, {}, 0, PlannedValue::Change::Deleted});
}

}  // namespace

namespace {

// Hands each account SignatureAccounts names, in its order, to `visit` with its key,
// open, so that a caller that reads or plans its values opens it once. Before the
// accounts of the Office profile, `expect` (when given) learns how many keys may be
// accounts there, so that a caller can make room for all at once.
void VisitSignatureAccounts(Registry& registry, const std::string& outlookVersion,
                            const std::string& profileName,
                            const std::function<void(MailAccount account, RegistryKey& key)>& visit,
                            const std::function<void(std::size_t keys)>& expect = {}) {
  for (int account = kFirstAccount; account <= kLastAccount; ++account) {
    std::string path = AccountKey(profileName, account);
    const auto key = registry.Open(RegistryRoot::CurrentUser, path);
    if (key && AccountTakesSignature(*key)) {
      std::string name = AccountName(*key, path, key->ValueType("Account Name"));
      visit({std::move(path), std::move(name), AccountEmail(*key)}, *key);
    }
  }
  if (VersionNumber(outlookVersion) < kOfficeProfiles) return;
  const std::string parent =
      OfficeKey(outlookVersion) + "\\Outlook\\Profiles\\" + profileName + "\\" + kAccountsKey;
  const auto accountsKey = registry.Open(RegistryRoot::CurrentUser, parent);
  if (!accountsKey) return;
  std::string path = parent + "\\";
  const std::vector<std::string> subKeys = accountsKey->SubKeyNames();
  if (expect) expect(subKeys.size());
  for (const std::string& subKey : subKeys) {
    path.resize(parent.size() + 1);
    path += subKey;
    const auto key = registry.Open(RegistryRoot::CurrentUser, path);
    if (!key) continue;
    // Only keys with an account name are accounts: its type is read once, for both.
    const platform::RegistryValueType nameType = key->ValueType("Account Name");
    if (nameType != platform::RegistryValueType::None)
      visit({path, AccountName(*key, path, nameType), AccountEmail(*key)}, *key);
  }
}

}  // namespace

std::vector<MailAccount> SignatureAccounts(Registry& registry, const std::string& outlookVersion,
                                           const std::string& profileName) {
  std::vector<MailAccount> accounts;
  VisitSignatureAccounts(
      registry, outlookVersion, profileName,
      [&](MailAccount account, RegistryKey&) { accounts.push_back(std::move(account)); },
      [&](std::size_t keys) { accounts.reserve(accounts.size() + keys); });
  return accounts;
}

bool ProfileExists(Registry& registry, const std::string& outlookVersion, const std::string& profileName) {
  return registry.Open(RegistryRoot::CurrentUser, MessagingProfilesKey() + "\\" + profileName) ||
         (VersionNumber(outlookVersion) >= kOfficeProfiles &&
          registry.Open(RegistryRoot::CurrentUser,
                        OfficeKey(outlookVersion) + "\\Outlook\\Profiles\\" + profileName));
}

namespace {

// What PlanUpdate and PlanChosenDefaults share: the account values `choose` names
// (nothing without it), the roaming toggle with `roaming`, then the common settings,
// each written with its name or, without one, deleted. With `choose` and `seen`, the
// accounts read go to `seen`.
std::vector<PlannedValue> PlanSettings(Registry& registry, const std::string& outlookVersion,
                                       const std::string& profileName,
                                       const std::function<AccountSignatures(const MailAccount&)>& choose,
                                       bool roaming, const std::string& commonNew,
                                       const std::string& commonReply,
                                       std::vector<MailAccount>* seen = nullptr) {
  using Type = platform::RegistryValueType;
  std::vector<PlannedValue> plan;
  if (choose) {
    // Binary in the Windows Messaging Subsystem profile, and in the Office profile
    // before the version that names signatures as text.
    const bool officeAsText = VersionNumber(outlookVersion) >= kTextAccountSignatures;
    const std::string messagingProfiles = MessagingProfilesKey();
    std::vector<MailAccount> accounts;
    const auto planAccount = [&](MailAccount account, RegistryKey& key) {
      const bool asText = officeAsText && !account.key.starts_with(messagingProfiles);
      const AccountSignatures chosen = choose(account);
      for (const char* name : {kNewSignature, kReplySignature}) {
        const std::string& signature = name == kNewSignature ? chosen.newMessages : chosen.replies;
        if (signature.empty()) continue;
        PlanWrite(key, plan,
                  asText ? PlannedValue{account.key, name, Type::Text, signature}
                         : PlannedValue{account.key, name, Type::Binary, SignatureName(signature)});
      }
      accounts.push_back(std::move(account));
    };
    // Room for every account and both its values at once: a profile may have
    // thousands, and a plan that grows value by value moves each value many times.
    const auto expect = [&](std::size_t keys) {
      accounts.reserve(accounts.size() + keys);
      plan.reserve(plan.size() + 2 * keys + 3);  // and the roaming toggle and common settings
    };
    VisitSignatureAccounts(registry, outlookVersion, profileName, planAccount, expect);
    if (seen != nullptr) *seen = std::move(accounts);
  }
  // Keeps Outlook for Microsoft 365 from replacing the local signatures with those it
  // keeps in the mailbox. Only the Setup key is made, and only in an Outlook key.
  if (roaming && VersionNumber(outlookVersion) == kRoamingSignatures) {
    const std::string outlook = OfficeKey(outlookVersion) + "\\Outlook";
    const PlannedValue toggle{
        outlook + "\\Setup", "DisableRoamingSignaturesTemporaryToggle", Type::Integer, {}, 1};
    if (const auto setup = registry.Open(RegistryRoot::CurrentUser, toggle.key)) {
      PlanWrite(*setup, plan, toggle);
    } else if (registry.Open(RegistryRoot::CurrentUser, outlook)) {
      plan.push_back(toggle);  // the Setup key is made, so the value is new
    }
  }
  // The common settings name the forced signature or none: each value is written with
  // its name or, without one, deleted.
  std::string common = CommonSettingsKey(outlookVersion);
  if (const auto settings = registry.Open(RegistryRoot::CurrentUser, common)) {
    common.pop_back();
    const auto settle = [&](const char* name, const std::string& signature) {
      if (!signature.empty()) {
        PlanWrite(*settings, plan, {common, name, Type::Text, signature});
      } else {
        PlanDelete(*settings, plan, common, name);
      }
    };
    const std::size_t accountValues = plan.size();
    settle(kCommonNewSignature, commonNew);
    settle(kCommonReplySignature, commonReply);
    for (std::size_t i = accountValues; i < plan.size(); ++i) plan[i].scope = PlannedValue::Scope::Common;
  }
  return plan;
}

}  // namespace

bool SetsDefault(const PlannedValue& value) {
  return value.change != PlannedValue::Change::Unchanged &&
         (value.type == platform::RegistryValueType::Text ||
          value.type == platform::RegistryValueType::Binary);
}

std::vector<PlannedValue> PlanUpdate(Registry& registry, const std::string& outlookVersion,
                                     const std::string& profileName, const std::string& templateName,
                                     bool apply, bool reply, bool force, std::vector<MailAccount>* accounts) {
  std::function<AccountSignatures(const MailAccount&)> everyAccount;
  if (apply) {
    everyAccount = [&](const MailAccount&) {
      return AccountSignatures{templateName, reply ? templateName : std::string()};
    };
  }
  return PlanSettings(registry, outlookVersion, profileName, everyAccount, apply,
                      force ? templateName : std::string(), force && reply ? templateName : std::string(),
                      accounts);
}

std::vector<PlannedValue> PlanChosenDefaults(
    Registry& registry, const std::string& outlookVersion, const std::string& profileName,
    const std::function<AccountSignatures(const MailAccount&)>& choose, const std::string& commonNew,
    const std::string& commonReply) {
  bool anyChosen = false;
  for (const MailAccount& account : SignatureAccounts(registry, outlookVersion, profileName)) {
    const AccountSignatures chosen = choose(account);
    anyChosen = anyChosen || !chosen.newMessages.empty() || !chosen.replies.empty();
  }
  return PlanSettings(registry, outlookVersion, profileName, choose, anyChosen, commonNew, commonReply);
}

void WritePlannedValues(Registry& registry, const std::vector<PlannedValue>& plan,
                        std::optional<PlannedValue::Scope> scope) {
  // A plan names the values of one key one after another, so the key opened for the
  // last value serves the next of the same key.
  std::unique_ptr<RegistryKey> key;
  const std::string* keyPath = nullptr;
  for (const PlannedValue& value : plan) {
    if (value.change == PlannedValue::Change::Unchanged || (scope && value.scope != *scope)) continue;
    if (keyPath == nullptr || *keyPath != value.key) {
      key = registry.Open(RegistryRoot::CurrentUser, value.key);
      keyPath = &value.key;
    }
    // The Setup key that holds the roaming-signatures switch is the one key a run makes.
    if (!key && value.key.ends_with("\\Outlook\\Setup")) {
      const auto outlook =
          registry.Open(RegistryRoot::CurrentUser, value.key.substr(0, value.key.rfind('\\')));
      if (outlook) key = outlook->CreateSubKey("Setup");
    }
    if (!key) continue;
    switch (value.type) {
      case platform::RegistryValueType::Text:
        key->WriteString(value.name, value.data);
        break;
      case platform::RegistryValueType::Binary:
        key->WriteBinary(value.name, value.data);
        break;
      case platform::RegistryValueType::Integer:
        key->WriteInteger(value.name, value.number);
        break;
      default:
        key->DeleteValue(value.name);
        break;
    }
  }
}

}  // namespace mailclient
