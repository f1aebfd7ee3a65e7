// Switch lookup. There is no parsing pass: every question about the command line is
// answered afresh by scanning the arguments, so an unknown or misspelt switch is simply
// never asked for.
#include "platform/ascii.h"
#include "platform/paths.h"
#include "quibutil/quibutil.h"

TQuibUtil::TQuibUtil(std::vector<std::string> arguments, CloseWaits closeWaits)
    : arguments_(std::move(arguments)), closeWaits_(closeWaits) {}

// Matching is by prefix: "/PATHS:x" counts as a bare "/PATH". The value form wins over
// the bare form, the last value form wins, and a bare form never clears a value.
SwitchResult TQuibUtil::FindSwitch(const std::string& name) const {
  SwitchResult result;
  const std::string bare = "/" + name;
  const std::string valued = bare + ":";
  for (const std::string& argument : arguments_) {
    if (platform::AsciiStartsWithIgnoringCase(argument, valued)) {
      result.found = true;
      result.value = argument.substr(valued.size());
    } else if (platform::AsciiStartsWithIgnoringCase(argument, bare)) {
      result.found = true;
    }
  }
  return result;
}

SwitchResult TQuibUtil::FindWholeSwitch(const std::string& name) const {
  SwitchResult result;
  const std::string bare = "/" + name;
  for (const std::string& argument : arguments_) {
    const std::size_t colon = argument.find(':');
    if (!platform::AsciiEqualIgnoringCase(argument.substr(0, colon), bare)) continue;
    result.found = true;
    if (colon != std::string::npos) result.value = argument.substr(colon + 1);
  }
  return result;
}

std::string TQuibUtil::StartDir() const {
  const std::string path = platform::ProgramPath();
  const auto cut = path.rfind(platform::PathSeparator());
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}
