// Placeholder expansion: %name% in a signature line becomes the user's own value.
#pragma once

#include <functional>
#include <string>

#include "signature/defaults_file.h"

class TQuibUtil;

// Gives the value of one placeholder name (8-bit text).
using PlaceholderResolver = std::function<std::string(const std::string& name)>;

// Replaces every %name% of `line` by resolve(name); values are inserted as they are
// and never scanned again.
std::u16string ExpandPlaceholders(const std::u16string& line, const PlaceholderResolver& resolve);

// The value of one placeholder: the switch "VALUE-" + name when given (even empty),
// else the directory's value when not empty, else the defaults file's, else empty.
std::string ResolvePlaceholder(const std::string& name, const TQuibUtil& switches,
                               const std::function<std::string(const std::string&)>& lookupAttribute,
                               const TDefaultsFile& defaults);
