// Placeholder expansion: %name% in a signature line becomes the user's own value.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "signature/defaults_file.h"

class LineBuffer;

namespace signature {

// Gives the value of one placeholder name (8-bit text).
using PlaceholderResolver = std::function<std::string(const std::string& name)>;

// Replaces every %name% of `line` by resolve(name); values are inserted as they are
// and never scanned again.
std::u16string ExpandLine(const std::u16string& line, const PlaceholderResolver& resolve);

// Appends the name of every placeholder of `line` to `names`, in order, as ExpandLine
// would hand them to its resolver (8-bit text, repeats kept).
void AppendPlaceholderNames(const std::u16string& line, std::vector<std::string>& names);

// The names of every placeholder in the file at `path`, in order, repeats kept: the
// names a rewrite of that file would resolve. The file is read into `buffer` by the
// same rules as for a rewrite. Throws std::runtime_error when it cannot be read.
std::vector<std::string> PlaceholderNames(const std::string& path, LineBuffer& buffer);

// The value of the switch "VALUE-" + name when it was given (even empty), else nothing.
using ValueSwitchLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The directory's value of one attribute of the user's entry, or the empty text.
using AttributeLookup = std::function<std::string(const std::string& attribute)>;

// The value of one placeholder: the switch "VALUE-" + name when given (even empty),
// else the directory's value when not empty, else the defaults file's, else empty.
std::string ResolveValue(const std::string& name, const ValueSwitchLookup& valueSwitch,
                         const AttributeLookup& lookupAttribute, const TDefaultsFile& defaults);

}  // namespace signature
