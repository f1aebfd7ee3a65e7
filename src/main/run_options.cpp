#include "main/run_options.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>

#include "main/rules_file.h"
#include "main/run_events.h"
#include "quibutil/quibutil.h"
#include "text/ascii.h"

namespace {

// Every switch of the program and whether it takes a value.
struct Switch {
  const char* name;
  bool valued;
};

constexpr std::array<Switch, 22> kSwitches = {{
    {"PATH", true},    {"DOMAIN", true},      {"SEARCH", true},   {"PROFILE", true}, {"APPLY", false},
    {"REPLY", false},  {"FORCE", false},      {"NOCLOSE", false}, {"DATE", true},    {"LOG", true},
    {"NOTXT", false},  {"PERMAILBOX", false}, {"DELETE", true},   {"EXTRACT", true}, {"RULES", true},
    {"PREVIEW", true}, {"USER", true},        {"CLIENT", true},   {"PUBLISH", true}, {"FILTER", true},
    {"BASEURL", true}, {"VALUE-", true},
}};

// Help in the program's own forms and in those other programs' users type, and the
// version.
constexpr std::array<const char*, 5> kHelpForms = {"/?", "/help", "-?", "-h", "--help"};
constexpr const char* kVersionForm = "--version";
constexpr std::string_view kValuePrefix = "/VALUE-";

bool IsValueSwitch(const std::string& argument) {
  return text::AsciiStartsWithIgnoringCase(argument.substr(0, argument.find(':')), kValuePrefix);
}

// The switch `argument` names, or null.
const Switch* KnownSwitch(const std::string& argument) {
  if (IsValueSwitch(argument)) return &kSwitches.back();
  for (const Switch& known : kSwitches) {
    if (TQuibUtil::IsSwitch(argument, known.name)) return &known;
  }
  return nullptr;
}

// `argument` without the blanks a quoted argument may carry around it.
std::string_view Trimmed(std::string_view argument) {
  while (!argument.empty() && argument.front() == ' ') argument.remove_prefix(1);
  while (!argument.empty() && argument.back() == ' ') argument.remove_suffix(1);
  return argument;
}

bool IsHelp(const std::string& argument) {
  return std::any_of(kHelpForms.begin(), kHelpForms.end(),
                     [&](const char* form) { return text::AsciiEqualIgnoringCase(Trimmed(argument), form); });
}

bool IsHelpOrVersion(const std::string& argument) {
  return IsHelp(argument) || text::AsciiEqualIgnoringCase(Trimmed(argument), kVersionForm);
}

// The edit distance of two short names, ASCII letter case aside.
std::size_t Distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0]++;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      const bool same = text::AsciiLower(a[i - 1]) == text::AsciiLower(b[j - 1]);
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

// The switch whose name is closest to `name` (no "/"), when one is close.
std::optional<std::string> NearestSwitch(std::string_view name) {
  std::optional<std::string> nearest;
  std::size_t best = 3;  // at most two letters off
  for (const Switch& known : kSwitches) {
    const std::string_view candidate = known.name;
    std::size_t distance = Distance(name, candidate);
    // A switch with letters added ("/APPLYNOW", "/PATHS") is close too.
    if (text::AsciiStartsWithIgnoringCase(name, candidate) && name.size() > candidate.size()) distance = 1;
    if (distance < best) {
      best = distance;
      nearest = "/" + std::string(candidate);
    }
  }
  return nearest;
}

// Whether `argument` could be a piece of a value that blanks split off its switch.
bool IsLoose(const std::string& argument) {
  return !argument.empty() && argument.front() != '/' && !IsHelpOrVersion(argument);
}

// For the loose argument `arguments[i]`: how the valued switch before it and the loose
// arguments after it read as one quoted value; empty when no valued switch precedes it.
std::string QuotedValue(const std::vector<std::string>& arguments, std::size_t i) {
  std::size_t first = i;
  while (first > 0 && IsLoose(arguments[first - 1])) --first;
  if (first == 0) return {};
  const std::string& owner = arguments[first - 1];
  const Switch* known = KnownSwitch(owner);
  const std::size_t colon = owner.find(':');
  if (known == nullptr || !known->valued || colon == std::string::npos) return {};
  std::string value = owner.substr(colon + 1);
  for (std::size_t j = first; j < arguments.size() && IsLoose(arguments[j]); ++j) value += " " + arguments[j];
  return owner.substr(0, colon + 1) + "\"" + value + "\"";
}

// What to say after "Unknown switch <argument>": the switch the writer most likely
// meant, or how to quote a value that the blanks split.
std::string Hint(const std::vector<std::string>& arguments, std::size_t i) {
  const std::string& argument = arguments[i];
  if (IsLoose(argument) || argument.empty()) {
    const std::string quoted = argument.empty() ? std::string() : QuotedValue(arguments, i);
    return quoted.empty() ? " (switches begin with /)"
                          : " (a value with blanks goes in double quotes: " + quoted + ")";
  }
  // "/APPLY/REPLY": switches written together.
  if (argument.find('/', 1) != std::string::npos) {
    std::string apart;
    std::size_t start = 0;
    bool allKnown = true;
    while (start < argument.size()) {
      const std::size_t end = std::min(argument.find('/', start + 1), argument.size());
      const std::string piece = argument.substr(start, end - start);
      allKnown = allKnown && KnownSwitch(piece) != nullptr;
      apart += (apart.empty() ? "" : " ") + piece;
      start = end;
    }
    if (allKnown) return " (did you mean " + apart + "?)";
  }
  const std::string name = argument.substr(1, argument.find_first_of(":=") - 1);
  // "/PATH=x": the value after "=" in place of ":".
  if (const std::size_t equals = argument.find('=');
      equals != std::string::npos && equals == name.size() + 1) {
    const Switch* known = KnownSwitch("/" + name);
    if (known != nullptr && known->valued)
      return " (did you mean /" + name + ":" + argument.substr(equals + 1) + "?)";
  }
  if (const Switch* known = KnownSwitch("/" + name); known != nullptr && !known->valued)
    return " (/" + std::string(known->name) + " takes no value)";
  const std::optional<std::string> nearest = NearestSwitch(name);
  return nearest ? " (did you mean " + *nearest + "?)" : "";
}

void CheckEveryArgumentIsASwitch(const std::vector<std::string>& arguments) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    const Switch* known = KnownSwitch(argument);
    const bool valueGiven = argument.find(':') != std::string::npos;
    if (known != nullptr && (known->valued || !valueGiven)) continue;
    if (IsHelpOrVersion(argument)) continue;
    throw RunFailure(EventKind::CommandLineRefused, "Unknown switch " + argument + Hint(arguments, i));
  }
}

std::optional<std::string> Given(const TQuibUtil& commandLine, const char* name) {
  const SwitchResult result = commandLine.FindSwitch(name);
  return result.found ? std::optional(result.value) : std::nullopt;
}

// Every "/VALUE-<name>" switch, by the name in lower case, with the value it settles.
std::map<std::string, std::string> PlaceholderValues(const TQuibUtil& commandLine) {
  std::map<std::string, std::string> values;
  for (const std::string& argument : commandLine.Arguments()) {
    if (!IsValueSwitch(argument)) continue;
    const std::string name = argument.substr(kValuePrefix.size(), argument.find(':') - kValuePrefix.size());
    std::string key = text::AsciiLowerCase(name);
    if (!values.contains(key)) values.emplace(std::move(key), commandLine.FindSwitch("VALUE-" + name).value);
  }
  return values;
}

// /DELETE and /EXTRACT work on a deployed signature, apart from any update.
void CheckModesApart(const RunOptions& options) {
  if (options.mode != RunMode::Extract && options.mode != RunMode::Remove) return;
  const char* mode = options.mode == RunMode::Extract ? "/EXTRACT" : "/DELETE";
  const std::vector<std::pair<bool, const char*>> updates = {
      {options.mode == RunMode::Remove && options.path.has_value(), "/PATH"},
      {options.apply, "/APPLY"},
      {options.reply, "/REPLY"},
      {options.force, "/FORCE"},
      {options.noClose, "/NOCLOSE"},
      {options.noPlainText, "/NOTXT"},
      {options.perMailbox, "/PERMAILBOX"},
      {!options.values.empty(), "/VALUE-"},
  };
  for (const auto& [given, name] : updates) {
    if (given)
      throw RunFailure(EventKind::CommandLineRefused, std::string(mode) + " cannot be used with " + name);
  }
}

// The mode, by the switch that chooses it.
void ReadMode(const TQuibUtil& commandLine, RunOptions& options) {
  const auto extract = Given(commandLine, "EXTRACT");
  const auto remove = Given(commandLine, "DELETE");
  const auto rules = Given(commandLine, "RULES");
  if (extract && remove)
    throw RunFailure(EventKind::CommandLineRefused, "/DELETE cannot be used with /EXTRACT");
  if ((extract || remove) && rules)
    throw RunFailure(EventKind::CommandLineRefused,
                     std::string(extract ? "/EXTRACT" : "/DELETE") + " cannot be used with /RULES");
  if (extract) {
    options.mode = RunMode::Extract;
    options.modeValue = *extract;
  } else if (remove) {
    options.mode = RunMode::Remove;
    options.modeValue = *remove;
  } else if (rules) {
    options.mode = RunMode::Rules;
    options.modeValue = *rules;
  }
}

// /PUBLISH renders every user's signatures into one folder: it deploys nothing for the
// user running it, so the switches of a deployment or a preview mean nothing with it.
void ReadPublish(const TQuibUtil& commandLine, RunOptions& options) {
  options.publish = Given(commandLine, "PUBLISH");
  options.filter = Given(commandLine, "FILTER");
  options.baseUrl = Given(commandLine, "BASEURL");
  const auto refuse = [](const std::string& what) { throw RunFailure(EventKind::CommandLineRefused, what); };
  if (!options.publish) {
    if (options.filter) refuse("/FILTER works only with /PUBLISH");
    if (options.baseUrl) refuse("/BASEURL works only with /PUBLISH");
    return;
  }
  if (options.mode == RunMode::Extract || options.mode == RunMode::Remove)
    refuse(std::string("/PUBLISH cannot be used with ") +
           (options.mode == RunMode::Extract ? "/EXTRACT" : "/DELETE"));
  for (const char* name : {"PREVIEW", "USER", "PROFILE", "CLIENT", "NOCLOSE", "PERMAILBOX"}) {
    if (commandLine.FindSwitch(name).found) refuse(std::string("/PUBLISH cannot be used with /") + name);
  }
  if (options.publish->empty()) refuse("/PUBLISH needs a folder: /PUBLISH:<folder>");
  if (options.filter && options.filter->empty()) refuse("/FILTER needs an LDAP filter: /FILTER:<filter>");
  if (options.baseUrl && !options.baseUrl->starts_with("https://") &&
      !options.baseUrl->starts_with("http://"))
    refuse("/BASEURL takes an absolute URL: /BASEURL:https://<server>/<path>/");
}

void ReadDate(const TQuibUtil& commandLine, RunOptions& options) {
  if (const auto date = Given(commandLine, "DATE")) {
    // So that a logon script can never move a campaign's window for real.
    if (!options.preview && !options.publish)
      throw RunFailure(EventKind::CommandLineRefused, "/DATE works only with /PREVIEW or /PUBLISH");
    options.date = LocalMinutes(*date);
    if (!options.date)
      throw RunFailure(EventKind::CommandLineRefused,
                       "/DATE takes a date 2027-03-01 or a date and time 2027-03-01 08:00, not " + *date);
  }
}

void ReadClient(const TQuibUtil& commandLine, RunOptions& options) {
  if (const auto client = Given(commandLine, "CLIENT")) {
    if (text::AsciiEqualIgnoringCase(*client, "outlook")) {
      options.client = MailClientChoice::Outlook;
    } else if (text::AsciiEqualIgnoringCase(*client, "thunderbird")) {
      options.client = MailClientChoice::Thunderbird;
    } else {
      throw RunFailure(EventKind::CommandLineRefused,
                       "/CLIENT takes outlook or thunderbird: /CLIENT:" + *client);
    }
  }
}

}  // namespace

std::optional<std::string> RunOptions::Value(const std::string& name) const {
  const auto found = values.find(text::AsciiLowerCase(name));
  return found == values.end() ? std::nullopt : std::optional(found->second);
}

void ReadRunOptions(const TQuibUtil& commandLine, RunOptions& options) {
  options = RunOptions();
  const std::vector<std::string> arguments = commandLine.Arguments();
  // A preview is known first, so that even the line refusing its command line leaves no
  // trace in the event log.
  options.preview = Given(commandLine, "PREVIEW");
  options.help = std::any_of(arguments.begin(), arguments.end(), IsHelp);
  options.version = std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
    return text::AsciiEqualIgnoringCase(Trimmed(argument), kVersionForm);
  });
  if (options.help || options.version) return;
  CheckEveryArgumentIsASwitch(arguments);

  ReadMode(commandLine, options);
  ReadPublish(commandLine, options);
  options.path = Given(commandLine, "PATH");
  options.domain = Given(commandLine, "DOMAIN");
  options.searchAttribute = Given(commandLine, "SEARCH");
  options.profile = Given(commandLine, "PROFILE");
  options.user = Given(commandLine, "USER");
  options.log = Given(commandLine, "LOG");
  options.apply = commandLine.FindSwitch("APPLY").found;
  options.reply = commandLine.FindSwitch("REPLY").found;
  options.force = commandLine.FindSwitch("FORCE").found;
  options.noClose = commandLine.FindSwitch("NOCLOSE").found;
  ReadDate(commandLine, options);
  options.noPlainText = commandLine.FindSwitch("NOTXT").found;
  options.perMailbox = commandLine.FindSwitch("PERMAILBOX").found;
  options.values = PlaceholderValues(commandLine);
  ReadClient(commandLine, options);
  CheckModesApart(options);
  if (options.reply && !options.apply && !options.force)
    throw RunFailure(EventKind::CommandLineRefused, "/REPLY works only with /APPLY or /FORCE");
}
