// RunProgram with a step of the test's own in the new process just before the program
// starts: limits, a lower privilege, signal settings that the program inherits.
#pragma once

#include <functional>

#include "support/run_program.h"

// As RunProgram; `prepare` runs in the child process after the environment is set and
// before the program replaces it (it must not return to the caller's code: on a
// failure it calls _exit).
ProgramResult RunPreparedProgram(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::map<std::string, std::string>& environment,
                                 const std::function<void()>& prepare);

// As RunProgram, but what the program prints is read and dropped: its exit code only. For
// timing a program as a logon script runs it, without the cost of keeping its lines.
int RunProgramDroppingOutput(const std::string& program, const std::vector<std::string>& arguments,
                             const std::map<std::string, std::string>& environment = {});
