// The rules file on any bytes: it is either refused with a message that names the
// file and a line the file has, or read into sections that each have a distinct name,
// a Path on a line of their own, and that read back the same once written out again.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "main/rules_file.h"
#include "platform/letter_case.h"
#include "signature/defaults_file.h"
#include "text/utf8.h"

namespace {

// The number of lines of `text` as the parser counts them (CR LF, LF or CR ends one).
int LineCount(const std::u16string& text) {
  int lines = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\n' || text[i] == u'\r') {
      ++lines;
      if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
    } else if (i + 1 == text.size()) {
      ++lines;
    }
  }
  return lines;
}

// `minutes` as a rules file writes a date and time.
std::string LocalTime(std::int64_t minutes) {
  const std::int64_t days = minutes >= 0 ? minutes / (24 * 60) : (minutes - 24 * 60 + 1) / (24 * 60);
  const std::int64_t minute = minutes - days * 24 * 60;
  const std::chrono::year_month_day date{std::chrono::sys_days(std::chrono::days(days))};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(minute / 60), static_cast<int>(minute % 60));
  return text;
}

// The sections written out as a rules file, every value in double quotes.
std::string Written(const std::vector<RulesSection>& sections) {
  std::string text;
  const auto line = [&](const char* name, const std::string& value) {
    text += std::string(name) + "=\"" + value + "\"\n";
  };
  for (const RulesSection& section : sections) {
    text += "[" + section.name + "]\n";
    line("Path", section.path);
    for (const std::string& group : section.groups) line("Group", group);
    for (const std::string& group : section.notGroups) line("NotGroup", group);
    for (const AttributeCondition& condition : section.attributes)
      line("Attribute", condition.attribute + "=" + condition.value);
    for (const std::string& dn : section.under) line("Under", dn);
    for (const std::string& pattern : section.accounts) line("Accounts", pattern);
    if (section.newDefault) line("New", "yes");
    if (section.replyDefault) line("Reply", "yes");
    if (!section.plainText) line("PlainText", "no");
    if (section.from) line("From", LocalTime(*section.from));
    if (section.until) line("Until", LocalTime(*section.until - 1));  // the last minute in force
  }
  return text;
}

std::vector<RulesSection> WithoutLines(std::vector<RulesSection> sections) {
  for (RulesSection& section : sections) {
    section.line = section.pathLine = 0;
    section.groupLines.clear();
    section.notGroupLines.clear();
  }
  return sections;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const ThrowawayFolder folder;
  const std::filesystem::path path = folder.path() / "rules.ini";
  WriteBytes(path, data, size);
  const std::u16string text = ReadProfileText(path.string()).value();
  const int lines = LineCount(text);
  std::vector<RulesSection> sections;
  try {
    sections = ReadRulesFile(path.string());
  } catch (const RulesError& error) {
    const std::string message = error.what();
    const std::string start = "Rules file " + path.string() + ", ";
    Require(message.starts_with(start), "a fault names the file");
    // "line <n>: ..." or "section [<name>], line <n>: ...", a name holding no "]".
    std::size_t at = start.size();
    if (message.compare(at, 9, "section [") == 0) at = message.find(']', at) + 1;
    Require(message.compare(at, 7, ", line ") == 0 || message.compare(at, 5, "line ") == 0,
            "a fault names a line");
    at = message.find("line ", at) + 5;
    Require(at < message.size() && message[at] >= '1' && message[at] <= '9', "a fault's line is a number");
    const int line = std::stoi(message.substr(at));
    Require(line >= 1 && line <= lines, "a fault names a line the file has");
    return 0;
  }
  int previous = 0;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const RulesSection& section = sections[i];
    Require(!section.name.empty() && !section.path.empty(), "a section has a name and a Path");
    Require(section.line > previous && section.line < section.pathLine && section.pathLine <= lines,
            "a section's lines are in order and in the file");
    previous = section.line;
    for (std::size_t j = 0; j < i; ++j)
      Require(!platform::EqualIgnoringCase(sections[j].name, section.name), "section names are distinct");
  }
  const std::vector<RulesSection> again = ParseRules(text::DecodeUtf8Lenient(Written(sections)), "again");
  Require(WithoutLines(again) == WithoutLines(sections), "the sections read back the same once written out");
  return 0;
}
