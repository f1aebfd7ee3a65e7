// The command line on any bytes. Splitting gives arguments that the tests' joiner
// writes back into a line that splits into the same arguments; the joiner either
// refuses an argument (one holding a double quote) or round-trips it; and each switch
// lookup answers by the matching rules: found when an argument's name, up to its first
// ":", is "/" and the name, the value from the last such argument with a ":".
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "quibutil/quibutil.h"
#include "support/command_line_join.h"
#include "text/ascii.h"
#include "text/command_line_split.h"

namespace {

using text::SplitCommandLine;

bool StartsWithIgnoringCase(const std::string& text, const std::string& prefix) {
  return text.size() >= prefix.size() &&
         text::AsciiUpperCase(text.substr(0, prefix.size())) == text::AsciiUpperCase(prefix);
}

// The arguments are joined and split again.
void CheckRoundTrip(const std::vector<std::string>& arguments) {
  Require(SplitCommandLine(JoinCommandLine(arguments)) == arguments, "a joined command line splits back");
}

// The input cut at every LF, each piece taken as one argument as it stands.
std::vector<std::string> Pieces(std::string_view text) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find('\n', start);
    pieces.emplace_back(
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return pieces;
    start = end + 1;
  }
}

void CheckSwitch(const TQuibUtil& switches, const std::vector<std::string>& arguments,
                 const std::string& name) {
  const SwitchResult result = switches.FindSwitch(name);
  bool found = false;
  const std::string* lastValued = nullptr;
  // Argument 0 is the program, never a switch.
  for (const std::string& argument : std::span(arguments).subspan(arguments.empty() ? 0 : 1)) {
    const std::string switchName = argument.substr(0, argument.find(':'));
    if (text::AsciiUpperCase(switchName) == text::AsciiUpperCase("/" + name)) found = true;
    if (found && StartsWithIgnoringCase(argument, "/" + name + ":") && switchName.size() == name.size() + 1)
      lastValued = &argument;
  }
  Require(result.found == found, "a switch is found exactly when an argument's name is it, whole");
  const std::string value = lastValued == nullptr ? "" : lastValued->substr(name.size() + 2);
  Require(result.value == value, "a switch's value is the rest of its last valued argument");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> arguments = SplitCommandLine(std::string(text));
  for (const std::string& argument : arguments) {
    Require(argument.find('"') == std::string::npos, "a split argument holds no double quote");
  }
  CheckRoundTrip(arguments);

  const std::vector<std::string> pieces = Pieces(text);
  bool quoteFree = true;
  for (const std::string& piece : pieces) quoteFree = quoteFree && piece.find('"') == std::string::npos;
  if (quoteFree) {
    CheckRoundTrip(pieces);
  } else {
    bool refused = false;
    try {
      JoinCommandLine(pieces);
    } catch (const std::invalid_argument&) {
      refused = true;
    }
    Require(refused, "the joiner refuses an argument that holds a double quote");
  }

  // Every name an argument asks for, each shorter form of it, and a few fixed ones.
  const TQuibUtil switches(arguments);
  std::vector<std::string> names = {"PATH", "VALUE-title", "?", ""};
  for (const std::string& argument : arguments) {
    if (argument.empty() || argument[0] != '/' || names.size() > 64) continue;
    const std::string name = argument.substr(1, argument.find(':') - 1);
    for (std::size_t length = name.size(); length > 0 && names.size() <= 64; length /= 2) {
      names.push_back(name.substr(0, length));
    }
  }
  for (const std::string& name : names) CheckSwitch(switches, arguments, name);
  return 0;
}
