// Switch lookup. There is no parsing pass: every question about the command line is
// answered afresh by scanning the arguments, so an unknown or misspelt switch is never
// asked for; UnknownSwitches names such arguments, so that a run can say it ignores them.
#include <algorithm>
#include <array>
#include <span>

#include "platform/paths.h"
#include "quibutil/quibutil.h"
#include "text/ascii.h"

namespace {

// Every switch the program asks for, and the prefix of the "VALUE-" switches.
constexpr std::array<const char*, 15> kSwitchNames = {
    "PATH",    "DOMAIN",  "SEARCH", "PROFILE", "APPLY", "REPLY",  "FORCE", "DELETE",
    "EXTRACT", "PREVIEW", "USER",   "?",       "help",  "VALUE-", "RULES",
};

}  // namespace

TQuibUtil::TQuibUtil(std::vector<std::string> arguments, CloseWaits closeWaits)
    : arguments_(std::move(arguments)), closeWaits_(closeWaits) {}

// The switches: every argument after argument 0. Argument 0 is the program itself and
// never counts as a switch, although on POSIX its path may well begin with "/"
// ("/PATH/pennrove" is no /PATH).
static std::span<const std::string> Switches(const std::vector<std::string>& arguments) {
  return arguments.empty() ? std::span<const std::string>() : std::span(arguments).subspan(1);
}

// Matching is by prefix: "/PATHS:x" counts as a bare "/PATH". The value form wins over
// the bare form, the last value form wins, and a bare form never clears a value.
SwitchResult TQuibUtil::FindSwitch(const std::string& name) const {
  SwitchResult result;
  const std::string bare = "/" + name;
  const std::string valued = bare + ":";
  for (const std::string& argument : Switches(arguments_)) {
    if (text::AsciiStartsWithIgnoringCase(argument, valued)) {
      result.found = true;
      result.value = argument.substr(valued.size());
    } else if (text::AsciiStartsWithIgnoringCase(argument, bare)) {
      result.found = true;
    }
  }
  return result;
}

SwitchResult TQuibUtil::FindWholeSwitch(const std::string& name) const {
  SwitchResult result;
  const std::string bare = "/" + name;
  for (const std::string& argument : Switches(arguments_)) {
    const std::size_t colon = argument.find(':');
    if (!text::AsciiEqualIgnoringCase(argument.substr(0, colon), bare)) continue;
    result.found = true;
    if (colon != std::string::npos) result.value = argument.substr(colon + 1);
  }
  return result;
}

std::vector<std::string> TQuibUtil::Arguments() const {
  const std::span<const std::string> switches = Switches(arguments_);
  return {switches.begin(), switches.end()};
}

std::vector<std::string> TQuibUtil::UnknownSwitches() const {
  std::vector<std::string> unknown;
  for (const std::string& argument : Switches(arguments_)) {
    const bool known = std::any_of(kSwitchNames.begin(), kSwitchNames.end(), [&](const char* name) {
      return text::AsciiStartsWithIgnoringCase(argument, std::string("/") + name);
    });
    if (!known) unknown.push_back(argument);
  }
  return unknown;
}

std::string TQuibUtil::StartDir() const {
  const std::string path = platform::ProgramPath();
  const auto cut = path.rfind(platform::PathSeparator());
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}
