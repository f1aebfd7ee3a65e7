// Placeholder expansion: %name% in a signature line becomes the user's own value.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "signature/defaults_file.h"

namespace signature {

// Gives the value of one placeholder name (8-bit text).
using PlaceholderResolver = std::function<std::string(const std::string& name)>;

// Replaces every %name% of `line` by resolve(name); values are inserted as they are
// and never scanned again.
std::u16string ExpandLine(const std::u16string& line, const PlaceholderResolver& resolve);

// The value of the switch "VALUE-" + name when it was given (even empty), else nothing.
using ValueSwitchLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The directory's value of one attribute of the user's entry, or the empty text.
using AttributeLookup = std::function<std::string(const std::string& attribute)>;

// The value of one placeholder: the switch "VALUE-" + name when given (even empty),
// else the directory's value when not empty, else the defaults file's, else empty.
std::string ResolveValue(const std::string& name, const ValueSwitchLookup& valueSwitch,
                         const AttributeLookup& lookupAttribute, const TDefaultsFile& defaults);

}  // namespace signature
