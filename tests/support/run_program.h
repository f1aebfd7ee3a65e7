// Runs a built program as a user would and collects what it printed.
#pragma once

#include <map>
#include <string>
#include <vector>

struct ProgramResult {
  int exitCode = -1;
  std::vector<std::string> lines;  // standard output, split into lines without line ends
  long peakKilobytes = 0;          // the most memory the program held (POSIX; 0 elsewhere)
};

// Runs `program` with `arguments` (argument 0 not included), with the variables of
// `environment` added to (or replacing those of) this process's environment.
ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment = {});

// The file name under which the platform runs a program called `name`: "pennrove"
// on POSIX, "pennrove.exe" on Windows. For tests that copy a built program.
std::string ProgramFileName(const std::string& name);
