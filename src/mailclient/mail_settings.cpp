// The mail client's registry values. Outlook names the default signature of each mail
// account of a profile in values of the account's key: binary in the Windows Messaging
// Subsystem profiles that Outlook 2010 and older read and in the Office 15.0 profiles of
// Outlook 2013, text in the Office 16.0 profiles of Outlook 2016 to Microsoft 365. The
// forced signature of its common mail settings is text. Keys are opened, never made,
// but for the one Setup key that holds the roaming-signatures switch.
#include "mailclient/mail_settings.h"

#include <algorithm>
#include <vector>

#include "platform/ascii.h"
#include "platform/utf8.h"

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

// The account keys of a profile of version 15 and later: every subkey of the profile's
// accounts key that holds an "Account Name" value, whatever its name. Empty before
// version 15 and when the profile does not exist.
std::vector<std::string> OfficeAccountKeys(platform::Registry& registry, const std::string& outlookVersion,
                                           const std::string& profileName) {
  std::vector<std::string> accounts;
  if (VersionNumber(outlookVersion) < kOfficeProfiles) return accounts;
  const std::string parent =
      OfficeKey(outlookVersion) + "\\Outlook\\Profiles\\" + profileName + "\\" + kAccountsKey;
  if (!registry.OpenKey(parent)) return accounts;
  for (const std::string& name : registry.SubKeyNames()) accounts.push_back(parent + "\\" + name);
  std::erase_if(accounts, [&](const std::string& key) {
    return !registry.OpenKey(key) || !registry.ValueExists("Account Name");
  });
  registry.CloseKey();
  return accounts;
}

std::string CommonSettingsKey(const std::string& outlookVersion) {
  return OfficeKey(outlookVersion) + "\\Common\\MailSettings\\";
}

// Whether a binary signature value names `name`: its UTF-16 little-endian units, up to
// the first zero unit, are the name (ASCII letter case aside), as SignatureName writes
// them.
bool BinaryNames(const std::string& bytes, const std::string& name) {
  std::u16string units;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            (static_cast<unsigned char>(bytes[i + 1]) << 8));
    if (unit == 0) break;
    units += unit;
  }
  return platform::AsciiEqualIgnoringCase(platform::EncodeUtf8(units, 0xFFFD), name);
}

// Whether the account key that is open takes the signature: a mail provider account,
// or any account with an "Email" value.
bool AccountTakesSignature(platform::Registry& registry) {
  const bool mailProvider =
      registry.ValueExists("MAPI Provider") && registry.ReadInteger("MAPI Provider") == kMailProvider;
  const bool hasEmail = registry.ValueExists("Email");
  return mailProvider || hasEmail;
}

// Whether the value of the open key names the signature `name`, as text or in binary
// form. A value of another type is no signature name, whatever it holds.
bool ValueNames(platform::Registry& registry, const char* value, const std::string& name) {
  switch (registry.ValueType(value)) {
    case platform::RegistryValueType::Text:
      return platform::AsciiEqualIgnoringCase(registry.ReadString(value), name);
    case platform::RegistryValueType::Binary:
      return BinaryNames(registry.ReadBinary(value), name);
    default:
      return false;
  }
}

void DeleteIfNames(platform::Registry& registry, const char* value, const std::string& name) {
  if (ValueNames(registry, value, name)) registry.DeleteValue(value);
}

// The text value `name` of the key `path`; empty when the key or value is missing or
// the value is not text.
std::string ReadTextOrEmpty(platform::Registry& registry, const std::string& path, const char* name) {
  std::string text;
  if (registry.OpenKey(path) && registry.ValueType(name) == platform::RegistryValueType::Text)
    text = registry.ReadString(name);
  registry.CloseKey();
  return text;
}

}  // namespace

std::string SignatureName(const std::string& templateName) {
  const std::u16string units = platform::DecodeUtf8Lenient(templateName);
  std::string bytes;
  bytes.reserve(units.size() * 2 + 2);
  for (const char16_t unit : units) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  bytes += std::string(2, '\0');
  return bytes;
}

std::string ReadVersion(platform::Registry& registry) {
  registry.SetRoot(platform::RegistryRoot::ClassesRoot);
  if (!registry.OpenKey(kVersionKey)) return {};
  const std::string value = registry.ValueExists("") ? registry.ReadString("") : std::string();
  registry.CloseKey();
  return value.size() < 2 ? value : value.substr(value.size() - 2);
}

int VersionNumber(const std::string& outlookVersion) {
  if (outlookVersion.empty()) return 0;
  int number = 0;
  for (char c : outlookVersion) {
    if (c < '0' || c > '9') return 0;
    number = number * 10 + (c - '0');
  }
  return number;
}

std::string DefaultProfile(platform::Registry& registry, const std::string& outlookVersion) {
  registry.SetRoot(platform::RegistryRoot::CurrentUser);
  const std::string key = VersionNumber(outlookVersion) >= kOfficeProfiles
                              ? OfficeKey(outlookVersion) + "\\Outlook"
                              : MessagingProfilesKey();
  const std::string profile = ReadTextOrEmpty(registry, key, "DefaultProfile");
  return profile.empty() ? kDefaultProfile : profile;
}

void WriteAccountDefaults(platform::Registry& registry, const std::string& outlookVersion,
                          const std::string& profileName, const std::string& templateName, bool reply) {
  registry.SetRoot(platform::RegistryRoot::CurrentUser);
  const std::string signature = SignatureName(templateName);
  for (int account = kFirstAccount; account <= kLastAccount; ++account) {
    if (!registry.OpenKey(AccountKey(profileName, account))) continue;
    if (AccountTakesSignature(registry)) {
      registry.WriteBinary(kNewSignature, signature);
      if (reply) registry.WriteBinary(kReplySignature, signature);
    }
  }
  const bool asText = VersionNumber(outlookVersion) >= kTextAccountSignatures;
  const auto write = [&](const char* value) {
    if (asText) {
      registry.WriteString(value, templateName);
    } else {
      registry.WriteBinary(value, signature);
    }
  };
  for (const std::string& account : OfficeAccountKeys(registry, outlookVersion, profileName)) {
    if (!registry.OpenKey(account)) continue;
    write(kNewSignature);
    if (reply) write(kReplySignature);
  }
  registry.CloseKey();
}

void DisableRoamingSignatures(platform::Registry& registry, const std::string& outlookVersion) {
  if (VersionNumber(outlookVersion) != kRoamingSignatures) return;
  registry.SetRoot(platform::RegistryRoot::CurrentUser);
  if (registry.OpenOrCreateKey(OfficeKey(outlookVersion) + "\\Outlook\\Setup"))
    registry.WriteInteger("DisableRoamingSignaturesTemporaryToggle", 1);
  registry.CloseKey();
}

std::string ReadSignatureFolderName(platform::Registry& registry, const std::string& outlookVersion) {
  registry.SetRoot(platform::RegistryRoot::CurrentUser);
  return ReadTextOrEmpty(registry, OfficeKey(outlookVersion) + "\\Common\\General", "Signatures");
}

bool UsesNewOutlook(platform::Registry& registry, const std::string& outlookVersion) {
  if (VersionNumber(outlookVersion) != kRoamingSignatures) return false;
  registry.SetRoot(platform::RegistryRoot::CurrentUser);
  const bool newOutlook = registry.OpenKey(OfficeKey(outlookVersion) + "\\Outlook\\Preferences") &&
                          registry.ValueType("UseNewOutlook") == platform::RegistryValueType::Integer &&
                          registry.ReadInteger("UseNewOutlook") == 1;
  registry.CloseKey();
  return newOutlook;
}

void WriteCommonSettings(platform::Registry& registry, const std::string& outlookVersion,
                         const std::string& templateName, bool force, bool reply) {
  registry.SetRoot(platform::RegistryRoot::CurrentUser);
  const bool open = registry.OpenKey(CommonSettingsKey(outlookVersion));
  if (open) {
    registry.DeleteValue(kCommonNewSignature);
    registry.DeleteValue(kCommonReplySignature);
  }
  if (force && open) {
    registry.WriteString(kCommonNewSignature, templateName);
    if (reply) registry.WriteString(kCommonReplySignature, templateName);
  }
  registry.CloseKey();
}

void DeleteSignatureValues(platform::Registry& registry, const std::string& profileName,
                           const std::string& outlookVersion, const std::string& signatureName) {
  registry.SetRoot(platform::RegistryRoot::CurrentUser);
  std::vector<std::string> accounts = OfficeAccountKeys(registry, outlookVersion, profileName);
  for (int account = kFirstAccount; account <= kLastAccount; ++account)
    accounts.push_back(AccountKey(profileName, account));
  for (const std::string& account : accounts) {
    if (!registry.OpenKey(account)) continue;
    DeleteIfNames(registry, kNewSignature, signatureName);
    DeleteIfNames(registry, kReplySignature, signatureName);
  }
  if (registry.OpenKey(CommonSettingsKey(outlookVersion))) {
    DeleteIfNames(registry, kCommonNewSignature, signatureName);
    DeleteIfNames(registry, kCommonReplySignature, signatureName);
  }
  registry.CloseKey();
}

namespace {

// The name of the account whose key `key` is open (see MailAccount).
std::string AccountName(platform::Registry& registry, const std::string& key) {
  switch (registry.ValueType("Account Name")) {
    case platform::RegistryValueType::Text:
      return registry.ReadString("Account Name");
    case platform::RegistryValueType::Binary:
      return platform::EncodeUtf8(platform::DecodeUtf16LittleEndian(registry.ReadBinary("Account Name")),
                                  0xFFFD);
    default:
      return key.substr(key.rfind('\\') + 1);
  }
}

// How writing `planned` into the open key compares with what that key holds now.
PlannedValue::Change CompareWithNow(platform::Registry& registry, const PlannedValue& planned) {
  const platform::RegistryValueType now = registry.ValueType(planned.name);
  if (now == platform::RegistryValueType::None) return PlannedValue::Change::New;
  bool same = false;
  if (now == planned.type) {
    switch (now) {
      case platform::RegistryValueType::Text:
        same = registry.ReadString(planned.name) == planned.data;
        break;
      case platform::RegistryValueType::Binary:
        same = registry.ReadBinary(planned.name) == planned.data;
        break;
      case platform::RegistryValueType::Integer:
        same = registry.ReadInteger(planned.name) == planned.number;
        break;
      default:
        break;
    }
  }
  return same ? PlannedValue::Change::Unchanged : PlannedValue::Change::Changed;
}

// Adds a value written into the key that is open.
void PlanWrite(platform::Registry& registry, std::vector<PlannedValue>& plan, PlannedValue planned) {
  planned.change = CompareWithNow(registry, planned);
  plan.push_back(std::move(planned));
}

// Adds the deletion of a value of the open key `key`, when the value is there.
void PlanDelete(platform::Registry& registry, std::vector<PlannedValue>& plan, const std::string& key,
                const char* name) {
  if (registry.ValueExists(name))
    plan.push_back({key, name, platform::RegistryValueType::None, {}, 0, PlannedValue::Change::Deleted});
}

}  // namespace

std::vector<MailAccount> SignatureAccounts(platform::Registry& registry, const std::string& outlookVersion,
                                           const std::string& profileName) {
  registry.SetRoot(platform::RegistryRoot::CurrentUser);
  std::vector<MailAccount> accounts;
  for (int account = kFirstAccount; account <= kLastAccount; ++account) {
    const std::string key = AccountKey(profileName, account);
    if (registry.OpenKey(key) && AccountTakesSignature(registry))
      accounts.push_back({key, AccountName(registry, key)});
  }
  for (const std::string& key : OfficeAccountKeys(registry, outlookVersion, profileName)) {
    if (registry.OpenKey(key)) accounts.push_back({key, AccountName(registry, key)});
  }
  registry.CloseKey();
  return accounts;
}

bool ProfileExists(platform::Registry& registry, const std::string& outlookVersion,
                   const std::string& profileName) {
  registry.SetRoot(platform::RegistryRoot::CurrentUser);
  const bool exists = registry.OpenKey(MessagingProfilesKey() + "\\" + profileName) ||
                      (VersionNumber(outlookVersion) >= kOfficeProfiles &&
                       registry.OpenKey(OfficeKey(outlookVersion) + "\\Outlook\\Profiles\\" + profileName));
  registry.CloseKey();
  return exists;
}

std::vector<PlannedValue> PlanUpdate(platform::Registry& registry, const std::string& outlookVersion,
                                     const std::string& profileName, const std::string& templateName,
                                     bool apply, bool reply, bool force) {
  using Type = platform::RegistryValueType;
  registry.SetRoot(platform::RegistryRoot::CurrentUser);
  std::vector<PlannedValue> plan;
  if (apply) {
    // As WriteAccountDefaults: binary in the Windows Messaging Subsystem profile, and
    // in the Office profile before the version that names signatures as text.
    const bool officeAsText = VersionNumber(outlookVersion) >= kTextAccountSignatures;
    for (const MailAccount& account : SignatureAccounts(registry, outlookVersion, profileName)) {
      const bool asText = officeAsText && !account.key.starts_with(MessagingProfilesKey());
      if (!registry.OpenKey(account.key)) continue;
      for (const char* name : {kNewSignature, kReplySignature}) {
        if (name == kReplySignature && !reply) continue;
        PlanWrite(registry, plan,
                  asText ? PlannedValue{account.key, name, Type::Text, templateName}
                         : PlannedValue{account.key, name, Type::Binary, SignatureName(templateName)});
      }
    }
    if (VersionNumber(outlookVersion) == kRoamingSignatures) {
      const std::string outlook = OfficeKey(outlookVersion) + "\\Outlook";
      const PlannedValue toggle{
          outlook + "\\Setup", "DisableRoamingSignaturesTemporaryToggle", Type::Integer, {}, 1};
      if (registry.OpenKey(toggle.key)) {
        PlanWrite(registry, plan, toggle);
      } else if (registry.OpenKey(outlook)) {
        plan.push_back(toggle);  // the Setup key is made, so the value is new
      }
    }
  }
  // As WriteCommonSettings: both values go, and /FORCE writes them anew.
  std::string common = CommonSettingsKey(outlookVersion);
  if (registry.OpenKey(common)) {
    common.pop_back();
    const auto settle = [&](const char* name, bool write) {
      if (write) {
        PlanWrite(registry, plan, {common, name, Type::Text, templateName});
      } else {
        PlanDelete(registry, plan, common, name);
      }
    };
    settle(kCommonNewSignature, force);
    settle(kCommonReplySignature, force && reply);
  }
  registry.CloseKey();
  return plan;
}

void WritePlannedValues(platform::Registry& registry, const std::vector<PlannedValue>& plan) {
  registry.SetRoot(platform::RegistryRoot::CurrentUser);
  for (const PlannedValue& value : plan) {
    if (value.change == PlannedValue::Change::Unchanged) continue;
    const bool open = value.key.ends_with("\\Outlook\\Setup") ? registry.OpenOrCreateKey(value.key)
                                                              : registry.OpenKey(value.key);
    if (!open) continue;
    switch (value.type) {
      case platform::RegistryValueType::Text:
        registry.WriteString(value.name, value.data);
        break;
      case platform::RegistryValueType::Binary:
        registry.WriteBinary(value.name, value.data);
        break;
      case platform::RegistryValueType::Integer:
        registry.WriteInteger(value.name, value.number);
        break;
      default:
        registry.DeleteValue(value.name);
        break;
    }
  }
  registry.CloseKey();
}

}  // namespace mailclient
