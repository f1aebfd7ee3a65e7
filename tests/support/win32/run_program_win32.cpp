// Runs a program on Windows (or under Wine) as a user would: one command line quoted
// by the program's own splitting rule, standard output through a pipe, and an
// environment block of this process's variables with the given ones added. Arguments
// and environment are UTF-8 and reach the program through the wide calls; what it
// prints to the pipe is in the ANSI code page and is handed back as UTF-8.
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <stdexcept>

#include "platform/text.h"
#include "platform/win32/wide_text.h"
#include "support/command_line_join.h"
#include "support/run_program.h"
#include "support/win32/windows_path.h"
#include "text/ascii.h"
#include "text/utf8.h"

namespace {

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  void Close() {
    if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = nullptr;
  }
  HANDLE get() const { return handle_; }
  HANDLE* out() { return &handle_; }

 private:
  HANDLE handle_ = nullptr;
};

// "NAME=value" entries, each ended by a zero character, the block by another one.
std::wstring EnvironmentBlock(const std::map<std::string, std::string>& additions) {
  std::wstring block;
  wchar_t* current = GetEnvironmentStringsW();
  for (const wchar_t* entry = current; entry != nullptr && *entry != L'\0'; entry += std::wcslen(entry) + 1) {
    const std::string text = platform::win32::Utf8(entry);
    const auto equals = text.find('=', 1);
    const std::string name = text::AsciiUpperCase(text.substr(0, equals));
    const bool replaced = std::any_of(additions.begin(), additions.end(), [&](const auto& addition) {
      return text::AsciiUpperCase(addition.first) == name;
    });
    if (!replaced) block += std::wstring(entry) + L'\0';
  }
  if (current != nullptr) FreeEnvironmentStringsW(current);
  for (const auto& [name, value] : additions) block += platform::win32::Wide(name + "=" + value) + L'\0';
  return block + L'\0';
}

std::vector<std::string> Lines(const std::string& output) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : output) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

ProgramResult RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                         const std::map<std::string, std::string>& environment) {
  const std::string path = WindowsPath(program);
  std::vector<std::string> words = {path};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::string commandLine = JoinCommandLine(words);

  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle readEnd;
  Handle writeEnd;
  if (!CreatePipe(readEnd.out(), writeEnd.out(), &inheritable, 0))
    throw std::runtime_error("CreatePipe failed");
  SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writeEnd.get();
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  std::wstring block = EnvironmentBlock(environment);
  std::wstring wideCommandLine = platform::win32::Wide(commandLine);
  PROCESS_INFORMATION started{};
  if (!CreateProcessW(platform::win32::Wide(path).c_str(), wideCommandLine.data(), nullptr, nullptr, TRUE,
                      CREATE_UNICODE_ENVIRONMENT, block.data(), nullptr, &startup, &started)) {
    throw std::runtime_error("cannot start " + path + " (error " + std::to_string(GetLastError()) + ")");
  }
  const Handle process(started.hProcess);
  const Handle thread(started.hThread);
  writeEnd.Close();

  std::string output;
  char buffer[4096];
  DWORD count = 0;
  while (ReadFile(readEnd.get(), buffer, sizeof buffer, &count, nullptr) && count > 0)
    output.append(buffer, count);
  WaitForSingleObject(process.get(), INFINITE);
  DWORD exitCode = 0;
  GetExitCodeProcess(process.get(), &exitCode);

  ProgramResult result;
  result.exitCode = static_cast<int>(exitCode);
  result.lines = Lines(text::EncodeUtf8(platform::DecodeAnsi(output), 0xFFFD));
  return result;
}

std::string ProgramFileName(const std::string& name) { return name + ".exe"; }
