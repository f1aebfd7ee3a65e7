// Switch lookup: every question about the command line is answered by scanning the
// arguments, by one rule for what names a switch.
#include <span>

#include "platform/paths.h"
#include "quibutil/quibutil.h"
#include "text/ascii.h"

TQuibUtil::TQuibUtil(std::vector<std::string> arguments, CloseWaits closeWaits)
    : arguments_(std::move(arguments)), closeWaits_(closeWaits) {}

// The switches: every argument after argument 0. Argument 0 is the program itself and
// never counts as a switch, although on POSIX its path may well begin with "/"
// ("/PATH/pennrove" is no /PATH).
static std::span<const std::string> Switches(const std::vector<std::string>& arguments) {
  return arguments.empty() ? std::span<const std::string>() : std::span(arguments).subspan(1);
}

bool TQuibUtil::IsSwitch(const std::string& argument, const std::string& name) {
  const std::size_t colon = argument.find(':');
  return text::AsciiEqualIgnoringCase(std::string_view(argument).substr(0, colon), "/" + name);
}

SwitchResult TQuibUtil::FindSwitch(const std::string& name) const {
  SwitchResult result;
  for (const std::string& argument : Switches(arguments_)) {
    if (!IsSwitch(argument, name)) continue;
    result.found = true;
    if (const std::size_t colon = argument.find(':'); colon != std::string::npos)
      result.value = argument.substr(colon + 1);
  }
  return result;
}

std::vector<std::string> TQuibUtil::Arguments() const {
  const std::span<const std::string> switches = Switches(arguments_);
  return {switches.begin(), switches.end()};
}

std::string TQuibUtil::StartDir() const {
  const std::string path = platform::ProgramPath();
  const auto cut = path.rfind(platform::PathSeparator());
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}
