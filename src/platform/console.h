// The console the program reports to.
#pragma once

#include <ostream>

namespace platform {

// Standard output, taking UTF-8 text. The caller writes whole lines and flushes after
// each (or once after a run of many lines), so nothing is lost when the process ends.
// Windows: WriteConsoleW on a console, the ANSI code page to a file or pipe. POSIX: the
// bytes as they are.
std::ostream& ConsoleOutput();

// Whether standard output is a console (a terminal) rather than a file or pipe: there a
// line may be rewritten in place. POSIX: isatty. Windows: GetConsoleMode.
bool ConsoleIsTerminal();

// Where a program's error and warning lines go as well, apart from its other output:
// standard error on POSIX, where a logon script's errors are expected there, unless it
// is the very file standard output writes to (the same device and inode: a terminal,
// `2>&1`), which has them already; none on Windows (null), whose console and event log
// carry them.
std::ostream* ErrorOutput();

}  // namespace platform
