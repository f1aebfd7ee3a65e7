// The program's command-line arguments, as the platform splits them.
#pragma once

#include <string>
#include <vector>

namespace platform {

// Returns the arguments of this process, index 0 being the program as started.
// POSIX: argv as the shell split it. Windows: the process's command line
// (GetCommandLineW, as UTF-8) split by text::SplitCommandLine (argc and argv are ignored
// there). Never fails.
std::vector<std::string> CommandLineArguments(int argc, char** argv);

}  // namespace platform
