// The mail client's registry values. Outlook names the default signature of each mail
// account of a profile in binary values of the account's key, and the forced signature
// of its common mail settings in text values. Keys are only ever opened, never made.
#include "mailclient/mail_settings.h"

#include <algorithm>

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

std::string AccountKey(const std::string& profileName, int account) {
  return "\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles\\" +
         profileName + "\\9375CFF0413111d3B88A00104B2A6676\\0000000" + std::to_string(account);
}

std::string CommonSettingsKey(const std::string& outlookVersion) {
  return "\\Software\\Microsoft\\Office\\" + outlookVersion + ".0\\Common\\MailSettings\\";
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

void DeleteIfBinaryNames(platform::Registry& registry, const char* value, const std::string& name) {
  if (registry.ValueExists(value) && BinaryNames(registry.ReadBinary(value), name))
    registry.DeleteValue(value);
}

void DeleteIfTextNames(platform::Registry& registry, const char* value, const std::string& name) {
  if (registry.ValueExists(value) && platform::AsciiEqualIgnoringCase(registry.ReadString(value), name))
    registry.DeleteValue(value);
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

void WriteAccountDefaults(platform::Registry& registry, const std::string& profileName,
                          const std::string& templateName, bool reply) {
  registry.SetRoot(platform::RegistryRoot::CurrentUser);
  const std::string signature = SignatureName(templateName);
  for (int account = kFirstAccount; account <= kLastAccount; ++account) {
    if (!registry.OpenKey(AccountKey(profileName, account))) continue;
    if (AccountTakesSignature(registry)) {
      registry.WriteBinary(kNewSignature, signature);
      if (reply) registry.WriteBinary(kReplySignature, signature);
    }
  }
  registry.CloseKey();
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
  for (int account = kFirstAccount; account <= kLastAccount; ++account) {
    if (!registry.OpenKey(AccountKey(profileName, account))) continue;
    DeleteIfBinaryNames(registry, kNewSignature, signatureName);
    DeleteIfBinaryNames(registry, kReplySignature, signatureName);
  }
  if (registry.OpenKey(CommonSettingsKey(outlookVersion))) {
    DeleteIfTextNames(registry, kCommonNewSignature, signatureName);
    DeleteIfTextNames(registry, kCommonReplySignature, signatureName);
  }
  registry.CloseKey();
}

}  // namespace mailclient
