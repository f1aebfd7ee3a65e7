// The small Windows services: paths, known folders, files, the account and the ANSI
// code page.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/account.h"
#include "platform/file_system.h"
#include "platform/known_folders.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "support/temp_dir.h"

namespace {

TEST(Win32Paths, ProgramPathIsTheModuleFileAndFoldersUseBackslashes) {
  EXPECT_EQ(platform::PathSeparator(), '\\');
  const std::string program = platform::ProgramPath();
  EXPECT_TRUE(program.ends_with("\\pennrove_tests.exe")) << program;
  EXPECT_EQ(program.find('/'), std::string::npos) << program;

  const std::string appData = platform::ApplicationDataFolder();
  ASSERT_FALSE(appData.empty());
  EXPECT_NE(appData.back(), '\\');
  EXPECT_TRUE(std::filesystem::is_directory(appData)) << appData;
}

TEST(Win32Paths, TheBuildGivesTheTestsWindowsPaths) {
  EXPECT_TRUE(platform::FileExists(PENNROVE_EXE)) << PENNROVE_EXE;
  EXPECT_TRUE(platform::FileExists(std::string(PENNROVE_SOURCE_DIR) + "\\CMakeLists.txt")) << PENNROVE_SOURCE_DIR;
  EXPECT_EQ(std::string(PENNROVE_SOURCE_DIR).find('/'), std::string::npos) << PENNROVE_SOURCE_DIR;
}

TEST(Win32FileSystem, FileExistsOnlyForFiles) {
  TempDir dir;
  WriteFile(dir.path() / "acme.htm", "x");
  EXPECT_TRUE(platform::FileExists(dir.sub("acme.htm")));
  EXPECT_TRUE(platform::FileExists(dir.sub("ACME.HTM")));
  EXPECT_FALSE(platform::FileExists(dir.str()));
  EXPECT_FALSE(platform::FileExists(dir.sub("missing.htm")));
}

TEST(Win32Account, NamesTheRunningUserAndTheAccountsDomain) {
  char expected[256] = {};
  DWORD size = sizeof expected;
  ASSERT_TRUE(GetUserNameA(expected, &size));
  EXPECT_EQ(platform::UserName(), expected);
  // A local account's domain is the computer's own name.
  char computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD computerSize = sizeof computer;
  ASSERT_TRUE(GetComputerNameA(computer, &computerSize));
  const std::string domain = platform::LogonDomainName();
  EXPECT_FALSE(domain.empty());
  const char* userDomain = std::getenv("USERDOMAIN");
  EXPECT_TRUE(domain == computer || (userDomain != nullptr && domain == userDomain)) << domain;
}

// What the code page holds converts as the shared text contract says; what it lacks
// becomes the system's substitute character.
TEST(Win32Text, WhatTheCodePageLacksBecomesAQuestionMark) {
  EXPECT_EQ(platform::ToEightBit(u"a\u4E2D\u0416b"), "a??b");
}

}  // namespace
