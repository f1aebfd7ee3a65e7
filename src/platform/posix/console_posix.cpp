// Standard output as it is: the lines are UTF-8, as the terminal expects.
#include <iostream>

#include "platform/console.h"

namespace platform {

std::ostream& ConsoleOutput() { return std::cout; }

std::ostream* ErrorOutput() { return &std::cerr; }

}  // namespace platform
