// The program as a user runs it: exact output lines and exit status.
#include <gtest/gtest.h>

#include "platform/paths.h"
#include "support/program_home.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

const std::vector<std::string> kBanner = {
    "Tamsworth's Pennrove - Outlook Signature Updater",
    "Version 1.0 - Copyright (c) Tamsworth. All rights reserved.",
    "",
};

const std::vector<std::string> kUsage = {
    "USAGE: Pennrove /PATH:<path> /DOMAIN:<domain> /SEARCH:<attribute> /PROFILE:<name> /APPLY /REPLY "
    "/FORCE /DELETE:<name> /VALUE-name:<value> /EXTRACT:<name>",
    "All values are optional. Read documentation for how to use them.",
    "Applying a template example:",
    "Example: pennrove /PATH:c:\\signatures\\tamsworth\\ /APPLY",
    "Deleting a template:",
    "Example: pennrove /delete:tamsworth",
    "Extracting a template: ",
    "Example: pennrove /extract:l:\\templates\\tamsworth",
};

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(RunSequence, HelpPrintsBannerAndUsageOnlyAndTouchesNothing) {
  for (const auto& arguments : std::vector<std::vector<std::string>>{{"/?"}, {"/? ", "/APPLY"}, {"/help"}}) {
    const ProgramHome home;
    const std::vector<std::string> before = home.Listing();
    const ProgramResult result = RunProgram(PENNROVE_EXE, arguments, home.Environment());
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.lines, Concat(kBanner, kUsage));
    EXPECT_EQ(home.Listing(), before) << "help must not touch any file";
  }
}

// A user's world for one run: the user's folders and a copy of the program in a folder
// of its own, so that the files next to the program (the default template, the
// defaults file) belong to the test.
class RunSequenceTest : public testing::Test {
 protected:
  RunSequenceTest() {
    std::filesystem::create_directories(root_.path() / "bin");
    program_ = root_.sub("bin/" + ProgramFileName("pennrove"));
    std::filesystem::copy_file(PENNROVE_EXE, program_);
  }

  ProgramResult Run(const std::vector<std::string>& arguments) {
    return RunProgram(program_, arguments, home_.Environment());
  }

  std::vector<std::string> Expected(const std::vector<std::string>& afterBanner) {
    return Concat(kBanner, afterBanner);
  }

  ProgramHome home_;
  TempDir root_;
  std::string program_;
};

TEST_F(RunSequenceTest, MissingTemplateIsAnErrorForEveryWayOfNamingIt) {
  const std::string sep(1, platform::PathSeparator());
  const std::string acme = root_.sub("sigs/acme");
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"/PATH:" + acme}, acme + sep + "acme.htm"},
      {{"/PATH:" + acme + sep}, acme + sep + "acme.htm"},  // one trailing separator removed
      {{"/PATH"}, sep + ".htm"},                            // empty folder and name
      {{}, root_.sub("bin/template") + sep + "template.htm"},
      {{"/APPLY", "/FORCE"}, root_.sub("bin/template") + sep + "template.htm"},
  };
  for (const auto& [arguments, templateFile] : cases) {
    const ProgramResult result = Run(arguments);
    EXPECT_EQ(result.exitCode, 1) << templateFile;
    EXPECT_EQ(result.lines, Expected({"Using Outlook ", "ERROR: Could not find template file: " + templateFile}));
  }
}

TEST_F(RunSequenceTest, ExtractWinsOverDelete) {
  const ProgramResult result = Run({"/DELETE:acme", "/EXTRACT:acme"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.lines, Expected({"Using Outlook ", "ERROR: Template Files do not exist"}));
}

TEST_F(RunSequenceTest, EmptyDomainStopsBeforeTheDirectory) {
  WriteFile(root_.path() / "sigs/acme/acme.htm", "<p>%displayName%</p>\n");
  const ProgramResult result = Run({"/PATH:" + root_.sub("sigs/acme"), "/DOMAIN:"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.lines, Expected({"Using Outlook ", "ERROR: Could not determine domain"}));
}

}  // namespace
