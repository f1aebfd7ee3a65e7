// The program's command-line arguments, as the platform splits them.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Returns the arguments of this process, index 0 being the program as started.
// POSIX: argv as the shell split it. Windows: the process's command line
// (GetCommandLineW, as UTF-8) split by SplitCommandLine (argc and argv are ignored
// there). Never fails.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

// Splits a raw command line the way the program has always read it: runs of blanks
// (any character with a code up to 32) separate arguments; a double quote starts or
// ends a quoted stretch in which blanks do not separate, and is itself removed; a
// backslash has no special meaning. An empty pair of quotes yields an empty argument.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

}  // namespace platform
