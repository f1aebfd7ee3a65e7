// Rewrites the deployed signature files with the user's data.
#pragma once

#include <functional>
#include <ostream>
#include <string>

#include "signature/line_buffer.h"

using LineExpander = std::function<std::u16string(const std::u16string&)>;

// For ".htm", ".rtf" and ".txt" in turn: when signatureFolder + templateName + the
// extension exists, prints "ReWriting " + templateName + extension, loads it into
// `buffer`, expands every line and saves it back. Throws std::runtime_error on a file
// that cannot be read or written.
void RewriteSignatureFiles(const std::string& signatureFolder, const std::string& templateName,
                           LineBuffer& buffer, const LineExpander& expand, std::ostream& out);
