// The command line on Windows: the process's raw command line, split by the
// program's own rule, so that a quoted value keeps a trailing backslash
// (/PATH:"c:\my sigs\" gives c:\my sigs\), which the C runtime's argv would not. It is
// read in its wide form and split as UTF-8, so no character is lost to the code page.
#include <windows.h>

#include "platform/command_line.h"
#include "platform/win32/wide_text.h"
#include "text/command_line_split.h"

namespace platform {

std::vector<std::string> CommandLineArguments(int, char**) {
  return text::SplitCommandLine(win32::Utf8(GetCommandLineW()));
}

}  // namespace platform
