// Standard output as it is: the lines are UTF-8, as the terminal expects.
#include "platform/console.h"

#include <iostream>

namespace platform {

std::ostream& ConsoleOutput() { return std::cout; }

}  // namespace platform
