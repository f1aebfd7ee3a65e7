#include "signature/signature_folders.h"

#include <stdexcept>

namespace {
[[noreturn]] void NotBuilt() { throw std::runtime_error("signature folder operations are not built yet"); }
}  // namespace

std::string ApplicationDataFolder() { NotBuilt(); }
std::string SignatureFolder() { NotBuilt(); }
bool IsValidSignatureName(const std::string&) { NotBuilt(); }
void DeployTemplate(const std::string&, const std::string&, std::ostream&) { NotBuilt(); }
bool ExtractSignature(const std::string&, const std::string&) { NotBuilt(); }
void RemoveSignatureFiles(const std::string&) { NotBuilt(); }
