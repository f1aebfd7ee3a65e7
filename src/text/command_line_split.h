// The program's own rule for splitting a command line, shared by every platform so
// that it can be tested everywhere.
#pragma once

#include <string>
#include <vector>

namespace text {

// Splits a raw command line the way the program has always read it: runs of blanks
// (any character with a code up to 32) separate arguments; a double quote starts or
// ends a quoted stretch in which blanks do not separate, and is itself removed; a
// backslash has no special meaning. An empty pair of quotes yields an empty argument.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

}  // namespace text
