// Standard output as it is: the lines are UTF-8, as the terminal expects.
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>

#include "platform/console.h"

namespace platform {

std::ostream& ConsoleOutput() { return std::cout; }

bool ConsoleIsTerminal() { return isatty(STDOUT_FILENO) == 1; }

// A terminal and `2>&1` give both streams one file: the lines are there once already.
std::ostream* ErrorOutput() {
  struct stat out {};
  struct stat err {};
  if (fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &err) == 0 && out.st_dev == err.st_dev &&
      out.st_ino == err.st_ino)
    return nullptr;
  return &std::cerr;
}

}  // namespace platform
