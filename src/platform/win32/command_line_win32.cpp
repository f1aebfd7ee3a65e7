// The command line on Windows: the process's raw command line, split by the
// program's own rule, so that a quoted value keeps a trailing backslash
// (/PATH:"c:\my sigs\" gives c:\my sigs\), which the C runtime's argv would not.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include "platform/command_line.h"

namespace platform {

std::vector<std::string> CommandLineArguments(int, char**) {
  const char* commandLine = GetCommandLineA();
  return SplitCommandLine(commandLine != nullptr ? commandLine : "");
}

}  // namespace platform
