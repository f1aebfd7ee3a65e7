// Rewrites the deployed signature files with the user's data.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "signature/line_buffer.h"

namespace signature {

using LineExpander = std::function<std::u16string(const std::u16string&)>;

// The signature's three forms, in the order a run rewrites them.
inline constexpr std::array<const char*, 3> kSignatureExtensions = {".htm", ".rtf", ".txt"};

// Loads the file at `path` into `buffer`, expands every line and saves it back, the old
// file being replaced only once the new one is complete. Throws std::runtime_error on a
// file that cannot be read or written.
void RewriteFile(const std::string& path, LineBuffer& buffer, const LineExpander& expand);

}  // namespace signature
