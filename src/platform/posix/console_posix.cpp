// Standard output as it is: the lines are UTF-8, as the terminal expects.
#include <unistd.h>

#include <iostream>

#include "platform/console.h"

namespace platform {

std::ostream& ConsoleOutput() { return std::cout; }

bool ConsoleIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

std::ostream* ErrorOutput() { return &std::cerr; }

}  // namespace platform
