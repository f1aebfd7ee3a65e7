// Placeholder expansion with the three sources: switches, a directory stand-in that
// records what it was asked, and a real defaults file.
#include "signature/placeholders.h"

#include <gtest/gtest.h>

#include "quibutil/quibutil.h"
#include "support/temp_dir.h"

namespace {

struct Case {
  std::u16string line;
  std::vector<std::string> switches;
  std::u16string expected;
  std::vector<std::string> asked;  // names the directory was asked, in order
};

TEST(ExpandPlaceholders, ResolvesFromSwitchThenDirectoryThenDefaults) {
  TempDir folder;
  WriteFile(folder.sub("Pennrove.ini"),
            "[DefaultValues]\r\nCompany=Default Corp\r\ndepartment=Sales\r\ntitle=Engineer\r\n"
            "><td height=50=from defaults\r\n");
  const TDefaultsFile defaults(folder.sub("Pennrove.ini"));
  const std::map<std::string, std::string> directory = {
      {"company", "Directory Corp"}, {"mail", "jdoe@corp.example"}, {"title", ""}, {"b", "B"}};

  const std::vector<Case> cases = {
      {u"Phone: %telephoneNumber%", {"/VALUE-telephoneNumber:123"}, u"Phone: 123", {}},
      {u"%company%", {"/VALUE-company:"}, u"", {}},
      {u"%company%", {}, u"Directory Corp", {"company"}},
      {u"%Company%", {"/value-company:x"}, u"x", {}},
      {u"%Company%", {}, u"Default Corp", {"Company"}},
      {u"%title%", {}, u"Engineer", {"title"}},
      {u"%DEPARTMENT%", {}, u"Sales", {"DEPARTMENT"}},
      {u"%pager%", {}, u"", {"pager"}},
      {u"a%b%c", {}, u"aBc", {"b"}},
      {u"%b%%b%", {}, u"BB", {"b", "b"}},
      {u"[%%]", {"/VALUE-:x"}, u"[x]", {}},
      {u"[%%]", {}, u"[]", {""}},
      {u"<table width=100%><td height=50%>", {}, u"<table width=100>", {"><td height=50"}},
      {u"<table width=100%><td height=50%>", {"/VALUE-><td height=50:|"}, u"<table width=100|>", {}},
      {u"<td width=100%>%mail%<td height=50%>", {}, u"<td width=100mail>", {">", "<td height=50"}},
      {u"Title: %title%", {"/VALUE-title:%mail% 100%"}, u"Title: %mail% 100%", {}},
      {u"100% sure", {}, u"100% sure", {}},
      {u"%mail% is 5% of it", {}, u"jdoe@corp.example is 5% of it", {"mail"}},
      {u"no placeholder here", {}, u"no placeholder here", {}},
      {u"", {}, u"", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"pennrove"};
    arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
    const TQuibUtil switches(arguments);
    std::vector<std::string> asked;
    const auto lookup = [&](const std::string& name) {
      asked.push_back(name);
      const auto found = directory.find(name);
      return found == directory.end() ? std::string() : found->second;
    };
    const auto valueSwitch = [&](const std::string& name) -> std::optional<std::string> {
      const SwitchResult given = switches.FindSwitch("VALUE-" + name);
      return given.found ? std::optional(given.value) : std::nullopt;
    };
    const std::u16string result = signature::ExpandLine(c.line, [&](const std::string& name) {
      return signature::ResolveValue(name, valueSwitch, lookup, defaults);
    });
    const std::string line(c.line.begin(), c.line.end());  // ASCII only, for the messages
    EXPECT_EQ(result, c.expected) << line;
    EXPECT_EQ(asked, c.asked) << line;
  }
}

}  // namespace
