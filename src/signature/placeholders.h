// Placeholder expansion: %name% in a signature line becomes the user's own value.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "signature/defaults_file.h"
#include "signature/placeholder_scan.h"
#include "signature/signature_format.h"

class LineBuffer;

namespace signature {

// Gives the value of one placeholder name (UTF-8).
using PlaceholderResolver = std::function<std::string(const std::string& name)>;

// Replaces every placeholder of `line` by resolve(name), written as text of `format`
// (see InFileSyntax); values are never scanned again. A line without placeholders
// comes back as it is (moved, when the caller gives it up).
std::u16string ExpandLine(std::u16string line, const PlaceholderResolver& resolve, SignatureFormat format);

// Appends the name of every placeholder of `line` to `names`, in order, as ExpandLine
// would hand them to its resolver (repeats kept).
void AppendPlaceholderNames(const std::u16string& line, std::vector<std::string>& names);

// The names of every placeholder in the file at `path`, conditional ones (%?name%)
// included, each once as first written, in order: the names a rewrite of that file
// would resolve. The file is read into
// `buffer` by the same rules as for a rewrite. Throws std::runtime_error when it cannot be read.
std::vector<std::string> PlaceholderNames(const std::string& path, LineBuffer& buffer);

// The same for the lines `buffer` holds, as LoadFromFile read them.
std::vector<std::string> PlaceholderNames(const LineBuffer& buffer);

// The value of the switch "VALUE-" + name when it was given (even empty), else nothing.
using ValueSwitchLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The directory's value of one attribute of the user's entry, or the empty text.
using AttributeLookup = std::function<std::string(const std::string& attribute)>;

// The value of one placeholder: the switch "VALUE-" + name when given (even empty),
// else the directory's value when not empty, else the defaults file's, else empty.
std::string ResolveValue(const std::string& name, const ValueSwitchLookup& valueSwitch,
                         const AttributeLookup& lookupAttribute, const TDefaultsFile& defaults);

}  // namespace signature
