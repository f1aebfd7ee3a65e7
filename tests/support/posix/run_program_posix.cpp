#include "support/posix/run_program_posix.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "support/run_program.h"

extern char** environ;

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment) {
  return RunPreparedProgram(program, arguments, environment, [] {});
}

namespace {

// Runs the program as RunPreparedProgram does, handing what it prints to `output` piece
// by piece as it comes; its exit code (128 + the signal when a signal ended it).
// `peakKilobytes` receives its largest resident size.
int RunWithOutput(const std::string& program, const std::vector<std::string>& arguments,
                  const std::map<std::string, std::string>& environment, const std::function<void()>& prepare,
                  const std::function<void(std::string_view)>& output, long& peakKilobytes) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[0]);
    close(pipeFds[1]);
    for (const auto& [name, value] : environment) setenv(name.c_str(), value.c_str(), 1);
    prepare();
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(pipeFds[1]);
  // Read in large pieces: this code is built without optimisation, and a program may
  // print many lines.
  std::vector<char> buffer(64 * 1024);
  ssize_t count;
  while ((count = read(pipeFds[0], buffer.data(), buffer.size())) > 0)
    output(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
  close(pipeFds[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  peakKilobytes = usage.ru_maxrss;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

ProgramResult RunPreparedProgram(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::map<std::string, std::string>& environment,
                                 const std::function<void()>& prepare) {
  std::string output;
  ProgramResult result;
  result.exitCode = RunWithOutput(
      program, arguments, environment, prepare, [&output](std::string_view piece) { output.append(piece); },
      result.peakKilobytes);
  // Split by searching for the line ends, not character by character, for the same
  // reason.
  const auto take = [&result](std::string_view text) {
    std::string& line = result.lines.emplace_back(text);
    if (line.find('\r') != std::string::npos) std::erase(line, '\r');  // carriage returns are dropped
  };
  std::string_view rest = output;
  for (std::size_t end; (end = rest.find('\n')) != std::string_view::npos; rest.remove_prefix(end + 1))
    take(rest.substr(0, end));
  if (!rest.empty()) {
    take(rest);
    if (result.lines.back().empty()) result.lines.pop_back();
  }
  return result;
}

int RunProgramDroppingOutput(const std::string& program, const std::vector<std::string>& arguments,
                             const std::map<std::string, std::string>& environment) {
  const auto nothingFirst = [] {};
  const auto drop = [](std::string_view) {};
  long peakKilobytes = 0;
  return RunWithOutput(program, arguments, environment, nothingFirst, drop, peakKilobytes);
}

std::string ProgramFileName(const std::string& name) { return name; }
