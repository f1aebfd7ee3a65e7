// Rewrites the deployed signature files with the user's data.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "signature/line_buffer.h"
#include "signature/signature_format.h"

namespace signature {

// Expands one line of a file of the given form; the line is the expander's to reuse,
// so a line without placeholders can come back as it is, without a copy.
using LineExpander = std::function<std::u16string(std::u16string line, SignatureFormat format)>;

// The signature's three forms, in the order a run rewrites them.
inline constexpr std::array<const char*, 3> kSignatureExtensions = {".htm", ".rtf", ".txt"};

// Loads the file at `path` into `buffer`, removes the unit around every conditional
// placeholder %?name% whose value is empty (see RemoveEmptyConditionalUnits; a value is
// empty when `expand` turns the placeholder %name% alone into nothing), expands every
// line as text of the file's form (by its extension) and saves it back in the encoding it was read in, the
// old file being replaced only once the new one is complete (and not flushed to disk: the file is one of a
// staged signature, which is flushed as a whole before it goes live). Rich text keeps the blanks at its line
// ends, which it does not ignore; the other forms lose them. Plain text that its 8-bit encoding cannot hold
// is saved as UTF-16. Throws std::runtime_error on a file that cannot be read or written.
void RewriteFile(const std::string& path, LineBuffer& buffer, const LineExpander& expand);

}  // namespace signature
