#include "support/posix/run_program_posix.h"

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

ProgramResult RunPreparedProgram(const std::string& program, const std::vector<std::string>& arguments,
                                 const std::map<std::string, std::string>& environment,
                                 const std::function<void()>& prepare) {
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
  // The output is read in large pieces and split by searching for the line ends, so that
  // a program that prints many lines (this code is built without optimisation) is not
  // timed with a character-by-character copy of its output on top.
  std::string output;
  std::vector<char> buffer(64 * 1024);
  ssize_t count;
  while ((count = read(pipeFds[0], buffer.data(), buffer.size())) > 0)
    output.append(buffer.data(), static_cast<size_t>(count));
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);

  ProgramResult result;
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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

std::string ProgramFileName(const std::string& name) { return name; }
