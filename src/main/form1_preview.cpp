// The lines that say what an update does to the mail client, and the closing lines of
// a preview, which says what a real run with the same switches would write: an
// administrator checks a template filled with a colleague's data, and the settings it
// would bring, before rolling it out.
//
// A registry line is the key, the value's name in double quotes, " = ", the data in the
// notation of a registry export ("text", dword:0000000a, hex:61,00,...; - for a value
// the run deletes), then two blanks and, in parentheses, how that compares with what is
// there now: new, changed, unchanged or deleted.
#include <cstdio>
#include <string_view>
#include <unordered_set>

#include "main/change_name.h"
#include "main/form1.h"
#include "main/user_values.h"

namespace {

std::string QuotedText(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

std::string Hex(const std::string& bytes) {
  std::string hex = "hex:";
  char digits[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    std::snprintf(digits, sizeof digits, "%02x", static_cast<unsigned char>(bytes[i]));
    if (i > 0) hex += ',';
    hex += digits;
  }
  return hex;
}

std::string Dword(std::int32_t number) {
  char digits[9];
  std::snprintf(digits, sizeof digits, "%08x", static_cast<std::uint32_t>(number));
  return std::string("dword:") + digits;
}

std::string RegistryData(const mailclient::PlannedValue& value) {
  switch (value.type) {
    case platform::RegistryValueType::Text:
      return QuotedText(value.data);
    case platform::RegistryValueType::Binary:
      return Hex(value.data);
    case platform::RegistryValueType::Integer:
      return Dword(value.number);
    default:
      return "-";
  }
}

// "PNG picture 96 x 96, 2048 bytes"; empty for no picture.
std::string PhotoDescription(const signature::Picture* picture) {
  if (picture == nullptr) return {};
  const char* type = picture->header.type == signature::PictureType::Jpeg  ? "JPEG"
                     : picture->header.type == signature::PictureType::Png ? "PNG"
                                                                           : "GIF";
  return std::string(type) + " picture " + std::to_string(picture->header.width) + " x " +
         std::to_string(picture->header.height) + ", " + std::to_string(picture->bytes.size()) + " bytes";
}

}  // namespace

// One line per account; an account that both profiles name alike is named once.
void TForm1::PrintAccounts(const std::vector<mailclient::MailAccount>& accounts) {
  if (accounts.empty()) {
    if (outlookMissingSaid_) return;  // said with the missing Outlook, at an earlier logon
    Print(mailclient::ProfileExists(*registry_, outlook_.version, outlook_.profile)
              ? "WARNING: No mail account in profile " + outlook_.profile
              : "WARNING: No Outlook profile " + outlook_.profile);
    return;
  }
  // The lines differ in the account's name only, so the names say which were printed.
  std::unordered_set<std::string_view> printed;
  for (const mailclient::MailAccount& account : accounts) {
    if (printed.insert(account.name).second)
      Print("Account " + account.name + " in profile " + outlook_.profile, false);
  }
  out_ << std::flush;
}

void TForm1::PrintPlannedSettings(const std::vector<mailclient::PlannedValue>& plan) {
  for (const mailclient::PlannedValue& value : plan) {
    Print("HKEY_CURRENT_USER" + value.key + " " + QuotedText(value.name) + " = " + RegistryData(value) +
              "  (" + ChangeName(value.change) + ")",
          false);
  }
  out_ << std::flush;
}

// The value is the one the files were filled with; its source follows the order in
// which a value is looked for: the switch, the directory, the defaults file.
// A photo placeholder shows the picture's type, size and length in place of its bytes.
void TForm1::PrintPlaceholderValues(const std::vector<std::string>& names, UserValues& values,
                                    const signature::Inserts* inserts) {
  for (const std::string& name : names) {
    if (inserts && inserts->Names(name)) {
      const signature::InsertFragment* fragment = inserts->InForce(name);
      Print("%" + name + "% = " +
            (fragment ? fragment->Folder() + "  (from " + inserts->SourceOf(name) + ")"
                      : std::string("  (from empty)")));
      continue;
    }
    const bool photo = signature::IsPhotoAttribute(name);
    Print("%" + name + "% = " + (photo ? PhotoDescription(values.Photo(name)) : values.Value(name)) +
          "  (from " + values.Source(name) + ")");
  }
}
