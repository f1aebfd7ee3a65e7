#include "signature/rewrite.h"

#include <array>

#include "platform/file_system.h"

void RewriteSignatureFiles(const std::string& signatureFolder, const std::string& templateName,
                           LineBuffer& buffer, const LineExpander& expand, std::ostream& out) {
  static constexpr std::array<const char*, 3> kExtensions = {".htm", ".rtf", ".txt"};
  for (const char* extension : kExtensions) {
    const std::string file = signatureFolder + templateName + extension;
    if (!platform::FileExists(file)) continue;
    out << "ReWriting " << templateName << extension << '\n' << std::flush;
    buffer.Clear();
    buffer.LoadFromFile(file);
    const std::size_t count = buffer.Count();
    for (std::size_t i = 0; i < count; ++i) buffer.Store(i, expand(buffer.Get(i)));
    buffer.SaveToFile(file);
  }
}
