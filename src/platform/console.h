// The console the program reports to.
#pragma once

#include <ostream>

namespace platform {

// Standard output. The caller writes whole lines and flushes after each, so nothing
// is lost when the process ends.
std::ostream& ConsoleOutput();

}  // namespace platform
