#include "mailclient/mail_settings.h"

#include <stdexcept>

namespace {
[[noreturn]] void NotBuilt() { throw std::runtime_error("the mail client settings are not built yet"); }
}  // namespace

std::string SignatureName(const std::string&) { NotBuilt(); }
std::string ReadOutlookVersion(platform::Registry&) { NotBuilt(); }
void ApplyAccountSignatures(platform::Registry&, const std::string&, const std::string&, bool) { NotBuilt(); }
void UpdateCommonSettings(platform::Registry&, const std::string&, const std::string&, bool, bool, std::ostream&) {
  NotBuilt();
}
void RemoveSignatureSettings(platform::Registry&, const std::string&, const std::string&, const std::string&) {
  NotBuilt();
}
