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

// A switch is named whole: its name up to the first ":" (letter case aside), as the
// "VALUE-" switches always were, so "/APPLYNOW" is no /APPLY and
// "/VALUE-mailNickname:x" no "VALUE-mail".
TEST(FindSwitch, AnswersEachCaseOfTheCommandLine) {
  const std::vector<SwitchCase> cases = {
      {{}, "PATH", {false, ""}},
      {{}, "?", {false, ""}},
      {{"/path:C:\\T"}, "PATH", {true, "C:\\T"}},  // value keeps its letter case
      {{"/PATH"}, "PATH", {true, ""}},
      {{"/PATH:a", "/PATH:b"}, "PATH", {true, "b"}},
      {{"/PATH:a", "/PATH"}, "PATH", {true, "a"}},  // bare never clears a value
      {{"/PATH", "/PATH:a"}, "PATH", {true, "a"}},
      {{"/Applyx"}, "APPLY", {false, ""}},
      {{"/PATHS:x"}, "PATH", {false, ""}},
      {{"/?"}, "?", {true, ""}},
      {{"/HELP"}, "help", {true, ""}},
      {{"-PATH:x"}, "PATH", {false, ""}},
      {{"PATH:x"}, "PATH", {false, ""}},
      {{"/PATH:c:\\my sigs\\acme"}, "PATH", {true, "c:\\my sigs\\acme"}},
      {{"/PATH:a:b:c"}, "PATH", {true, "a:b:c"}},
      {{"/DELETE:"}, "DELETE", {true, ""}},
      {{"/\xC3\x89t\xC3\x89:x"}, "\xC3\xA9T\xC3\xA9", {false, ""}},  // only ASCII folds
      {{"/\xC3\xA9t\xC3\xA9:x"}, "\xC3\xA9T\xC3\xA9", {true, "x"}},
      {{"/VALUE-title:Head", "of", "Sales"}, "VALUE-title", {true, "Head"}},
      {{"/VALUE-company:x"}, "VALUE-Company", {true, "x"}},
      {{"/VALUE-mailNickname:jd"}, "VALUE-mail", {false, ""}},
      {{"/VALUE-mail:a", "/value-Mail:b"}, "VALUE-mail", {true, "b"}},
      {{"/VALUE-mail:"}, "VALUE-mail", {true, ""}},
      {{"/VALUE-mail:x", "/VALUE-st:y"}, "VALUE-", {false, ""}},  // %% needs "/VALUE-:"
      {{"/VALUE-:z"}, "VALUE-", {true, "z"}},
      {{"/VALUE-mail:a:b"}, "VALUE-mail", {true, "a:b"}},
  };
  for (const SwitchCase& c : cases) {
    std::vector<std::string> arguments = {"/opt/pennrove/pennrove"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    EXPECT_EQ(TQuibUtil(arguments).FindSwitch(c.name), c.expected)
        << c.name << " in " << testing::PrintToString(c.arguments);
  }
}

// Argument 0 is the program itself, never a switch, even where its path begins with "/".
TEST(FindSwitch, ProgramPathNeverMatches) {
  for (const std::string program : {"/PATH/pennrove", "/VALUE-title:x/pennrove", "/APPLY"}) {
    const TQuibUtil util({program});
    for (const std::string name : {"PATH", "VALUE-title", "APPLY"})
      EXPECT_EQ(util.FindSwitch(name), SwitchResult{}) << name << " in " << program;
  }
  EXPECT_EQ(TQuibUtil({"/APPLY", "/APPLY"}).FindSwitch("APPLY"), (SwitchResult{true, ""}));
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
