/*
 * Checks how TQuibUtil answers command-line lookups by building it from literal argument lists and
 * comparing what comes back. The lookup tables put each row behind a fixed program path and print
 * the row's name and arguments on failure. FindSwitch is held to a prefix match and
 * FindWholeSwitch to a match of the entire name, so similar rows in the two tables show where they
 * part. UnknownSwitches is checked against the prefix rule, and StartDir against the folder of the
 * running test program.
 */
#include <gtest/gtest.h>

#include "platform/paths.h"
#include "quibutil/quibutil.h"

namespace {

// A row of the two lookup tables. The name is given without the leading "/" or the colon, and a
// bare switch is expected as found with an empty value.
struct SwitchCase {
  std::vector<std::string> arguments;  // after the program itself
  std::string name;
  SwitchResult expected;
};

TEST(FindSwitch, AnswersEachCaseOfTheCommandLine) {
  // Being found and having a value are settled separately: a value needs a colon right after the
  // name. So "/PATHS:x" counts as found for "PATH" but gives no value, because "S" stands where
  // the colon would. The value runs to the end of the argument, later colons included.
  const std::vector<SwitchCase> cases = {
      {{}, "PATH", {false, ""}},
      {{}, "?", {false, ""}},
      {{"/path:C:\\T"}, "PATH", {true, "C:\\T"}},  // value keeps its letter case
      {{"/PATH"}, "PATH", {true, ""}},
      {{"/PATH:a", "/PATH:b"}, "PATH", {true, "b"}},
      {{"/PATH:a", "/PATH"}, "PATH", {true, "a"}},  // bare never clears a value
      {{"/PATH", "/PATH:a"}, "PATH", {true, "a"}},
      {{"/Applyx"}, "APPLY", {true, ""}},  // prefix match
      {{"/PATHS:x"}, "PATH", {true, ""}},
      {{"/?"}, "?", {true, ""}},
      {{"/HELP"}, "help", {true, ""}},
      {{"/help"}, "help", {true, ""}},
      {{"-PATH:x"}, "PATH", {false, ""}},
      {{"PATH:x"}, "PATH", {false, ""}},
      {{"/PATH:c:\\my sigs\\acme"}, "PATH", {true, "c:\\my sigs\\acme"}},
      {{"/VALUE-title:Head", "of", "Sales"}, "VALUE-title", {true, "Head"}},
      {{"/VALUE-company:x"}, "VALUE-Company", {true, "x"}},
      {{"/DELETE:"}, "DELETE", {true, ""}},
      {{"/PATH:a:b:c"}, "PATH", {true, "a:b:c"}},
      {{"/VALUE-:x"}, "VALUE-", {true, "x"}},
      {{"/\xC3\x89t\xC3\x89:x"}, "\xC3\xA9T\xC3\xA9", {false, ""}},  // only ASCII folds
      {{"/\xC3\xA9t\xC3\xA9:x"}, "\xC3\xA9T\xC3\xA9", {true, "x"}},
  };
  for (const SwitchCase& c : cases) {
    // Fills the place of argument 0; without it the row's first argument would be taken for the
    // program and skipped.
    std::vector<std::string> arguments = {"/opt/pennrove/pennrove"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const TQuibUtil util(arguments);
    const SwitchResult result = util.FindSwitch(c.name);
    EXPECT_EQ(result.found, c.expected.found) << c.name << " in " << testing::PrintToString(c.arguments);
    EXPECT_EQ(result.value, c.expected.value) << c.name << " in " << testing::PrintToString(c.arguments);
  }
}

// A "VALUE-" switch stands for one placeholder name only, compared in full.
TEST(FindWholeSwitch, MatchesTheWholeNameUpToTheColon) {
  // The first row is the one FindSwitch would report as found, by prefix; here "Nickname" after
  // the name rules it out. Among whole matches the last one with a colon gives the value.
  const std::vector<SwitchCase> cases = {
      {{"/VALUE-mailNickname:jd"}, "VALUE-mail", {false, ""}},
      {{"/VALUE-MAIL:x"}, "VALUE-mail", {true, "x"}},
      {{"/VALUE-mail:a", "/value-Mail:b"}, "VALUE-mail", {true, "b"}},
      {{"/VALUE-mail:a", "/VALUE-mail"}, "VALUE-mail", {true, "a"}},  // bare never clears a value
      {{"/VALUE-mail"}, "VALUE-mail", {true, ""}},
      {{"/VALUE-mail:"}, "VALUE-mail", {true, ""}},
      {{"/VALUE-streetAddress:"}, "VALUE-st", {false, ""}},
      {{"/VALUE-mail:x", "/VALUE-st:y"}, "VALUE-", {false, ""}},  // %% needs "/VALUE-:"
      {{"/VALUE-:z"}, "VALUE-", {true, "z"}},
      {{"/VALUE-mail:a:b"}, "VALUE-mail", {true, "a:b"}},
      {{"VALUE-mail:x", "-VALUE-mail:x"}, "VALUE-mail", {false, ""}},
  };
  for (const SwitchCase& c : cases) {
    std::vector<std::string> arguments = {"/opt/pennrove/pennrove"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    EXPECT_EQ(TQuibUtil(arguments).FindWholeSwitch(c.name), c.expected)
        << c.name << " in " << testing::PrintToString(c.arguments);
  }
}

// Argument 0 is the program itself, never a switch, even where its path begins with "/".
TEST(FindSwitch, ProgramPathNeverMatches) {
  // Each path would match some name if argument 0 were looked at: "/VALUE-title:x/pennrove" would
  // even give "VALUE-title" the value "x/pennrove".
  for (const std::string program : {"/PATH/pennrove", "/VALUE-title:x/pennrove", "/APPLY"}) {
    const TQuibUtil util({program});
    for (const std::string name : {"PATH", "VALUE-title", "APPLY"}) {
      EXPECT_EQ(util.FindSwitch(name), SwitchResult{}) << name << " in " << program;
      EXPECT_EQ(util.FindWholeSwitch(name), SwitchResult{}) << name << " in " << program;
    }
  }
  // The same text twice shows that the program is skipped by position, not by its content.
  EXPECT_EQ(TQuibUtil({"/APPLY", "/APPLY"}).FindSwitch("APPLY"), (SwitchResult{true, ""}));
}

// Every argument that no switch lookup answers to is named, in order, once per
// occurrence; the program itself is never one, and the matching is FindSwitch's.
TEST(UnknownSwitches, NamesTheArgumentsNoSwitchAnswersTo) {
  // "/VALUE" is unknown while "/VALUE-:y" is known, since the hyphen belongs to the prefix that
  // must match.
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
      {{"/APPLY", "/path:x", "/Preview:p", "/USER:jd", "/?", "/HELP", "/VALUE-title:x", "/VALUE-:y"}, {}},
      {{"/APLY", "/APPLY", "/APLY"}, {"/APLY", "/APLY"}},
      {{"/Applyx", "/PATHS:x", "/USERNAME:jd"}, {}},  // prefix match, as FindSwitch
      {{"/VALUE", "/VAL-x:y"}, {"/VALUE", "/VAL-x:y"}},
      {{"/VALUE-title:Head", "of", "Sales"}, {"of", "Sales"}},
      {{"-APPLY", "APPLY", "/", ""}, {"-APPLY", "APPLY", "/", ""}},
  };
  for (const auto& [given, unknown] : cases) {
    std::vector<std::string> arguments = {"/opt/pennrove/pennrove"};
    arguments.insert(arguments.end(), given.begin(), given.end());
    EXPECT_EQ(TQuibUtil(arguments).UnknownSwitches(), unknown) << testing::PrintToString(given);
  }
}

TEST(StartDir, IsTheFolderOfTheRunningProgramWithItsSeparator) {
  // No arguments are given, so the folder cannot come from argument 0.
  const std::string dir = TQuibUtil({}).StartDir();
  // Stops the test here on an empty result, because back() on an empty string is undefined.
  ASSERT_FALSE(dir.empty());
  EXPECT_EQ(dir.back(), platform::PathSeparator());
  // Holds only while the test program is built somewhere below a path that contains "tests".
  EXPECT_NE(dir.find("tests"), std::string::npos) << dir;  // the test program's own folder
}

}  // namespace
