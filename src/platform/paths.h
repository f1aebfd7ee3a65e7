// Where the program lies and how this platform writes paths.
#pragma once

#include <string>

namespace platform {

// The separator between the components of a path: '\' on Windows, '/' on POSIX.
char PathSeparator();

// The running program's own full path as the platform reports it (the module file
// name, not argument 0 as typed). Empty when the platform cannot tell.
std::string ProgramPath();

}  // namespace platform
