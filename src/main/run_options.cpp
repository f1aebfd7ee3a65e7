#include "main/run_options.h"

#include "quibutil/quibutil.h"
#include "text/ascii.h"

namespace {

std::optional<std::string> Given(const TQuibUtil& commandLine, const char* name) {
  const SwitchResult result = commandLine.FindSwitch(name);
  return result.found ? std::optional(result.value) : std::nullopt;
}

constexpr std::string_view kValuePrefix = "/VALUE-";

// Every "/VALUE-<name>" switch, by the name in lower case, with the value it settles
// as FindWholeSwitch finds it.
std::map<std::string, std::string> PlaceholderValues(const TQuibUtil& commandLine) {
  std::map<std::string, std::string> values;
  for (const std::string& argument : commandLine.Arguments()) {
    const std::string switchName = argument.substr(0, argument.find(':'));
    if (!text::AsciiStartsWithIgnoringCase(switchName, kValuePrefix)) continue;
    const std::string name = switchName.substr(kValuePrefix.size());
    std::string key = text::AsciiLowerCase(name);
    if (!values.contains(key))
      values.emplace(std::move(key), commandLine.FindWholeSwitch("VALUE-" + name).value);
  }
  return values;
}

}  // namespace

std::optional<std::string> RunOptions::Value(const std::string& name) const {
  const auto found = values.find(text::AsciiLowerCase(name));
  return found == values.end() ? std::nullopt : std::optional(found->second);
}

RunOptions ReadRunOptions(const TQuibUtil& commandLine) {
  RunOptions options;
  options.help = commandLine.FindSwitch("?").found || commandLine.FindSwitch("help").found;
  if (const auto extract = Given(commandLine, "EXTRACT")) {
    options.mode = RunMode::Extract;
    options.modeValue = *extract;
  } else if (const auto remove = Given(commandLine, "DELETE")) {
    options.mode = RunMode::Remove;
    options.modeValue = *remove;
  } else if (const auto rules = Given(commandLine, "RULES")) {
    options.mode = RunMode::Rules;
    options.modeValue = *rules;
  }
  options.path = Given(commandLine, "PATH");
  options.domain = Given(commandLine, "DOMAIN");
  options.searchAttribute = Given(commandLine, "SEARCH");
  options.profile = Given(commandLine, "PROFILE");
  options.preview = Given(commandLine, "PREVIEW");
  options.user = Given(commandLine, "USER");
  options.apply = commandLine.FindSwitch("APPLY").found;
  options.reply = commandLine.FindSwitch("REPLY").found;
  options.force = commandLine.FindSwitch("FORCE").found;
  options.unknownSwitches = commandLine.UnknownSwitches();
  options.values = PlaceholderValues(commandLine);
  return options;
}
