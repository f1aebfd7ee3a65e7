// Wildcard patterns, matched as Windows matches file names against them: the file
// operations' sources and the rules file's account patterns.
#pragma once

#include <string_view>

namespace platform {

// Whether the UTF-8 text `name` matches `pattern`, whose "*" stands for any run of
// characters (none too), "?" for exactly one, and every other character for itself,
// letter case aside (UpperCaseLetter). Characters are counted in UTF-16 units, as
// Windows counts them, so "?" takes one character up to U+FFFF and "??" one above it.
// A byte that starts no well-formed UTF-8 sequence stands for itself and matches only
// the same byte. ("*.*" is no special case here: it asks for a dot.)
bool WildcardMatches(std::string_view pattern, std::string_view name);

}  // namespace platform
