// The program as a user runs it: exact output lines and exit status.
#include <gtest/gtest.h>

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
    TempDir home;
    const ProgramResult result =
        RunProgram(PENNROVE_EXE, arguments, {{"HOME", home.str()}, {"XDG_DATA_HOME", home.sub("data")}});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.lines, Concat(kBanner, kUsage));
    EXPECT_TRUE(std::filesystem::is_empty(home.path())) << "help must not touch any file";
  }
}

}  // namespace
