#include "platform/console.h"

#include <iostream>

namespace platform {

std::ostream& ConsoleOutput() { return std::cout; }

}  // namespace platform
