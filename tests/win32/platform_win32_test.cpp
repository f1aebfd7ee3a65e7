// The small Windows services: paths, known folders, files, the account and the ANSI
// code page.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/account.h"
#include "platform/file_operation.h"
#include "platform/file_system.h"
#include "platform/known_folders.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "signature/staged_signature.h"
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
  EXPECT_TRUE(platform::FileExists(std::string(PENNROVE_SOURCE_DIR) + "\\CMakeLists.txt"))
      << PENNROVE_SOURCE_DIR;
  EXPECT_EQ(std::string(PENNROVE_SOURCE_DIR).find('/'), std::string::npos) << PENNROVE_SOURCE_DIR;
}

// Beyond the portable contract (file_system_contract_test): Windows file names ignore
// letter case.
TEST(Win32FileSystem, FileExistsIgnoresLetterCase) {
  TempDir dir;
  WriteFile(dir.path() / "acme.htm", "x");
  EXPECT_TRUE(platform::FileExists(dir.sub("ACME.HTM")));
}

// A signature folder far beyond MAX_PATH, as a redirected profile on a share may give:
// staging and swapping into place, clearing a ready folder a run left a day ago, and
// the group copy and delete work there as in a short one, and nothing lands in the
// folder the process runs in. (A network path, "\\\\?\\UNC\\", cannot be tried: Wine
// shows no share of its own.)
TEST(Win32LongPaths, ASignatureFolderOf400CharactersWorksAsAShortOne) {
  const TempDir dir;
  const std::string acme = dir.sub("acme");
  WriteFile(acme + "\\acme.htm", "page");
  WriteFile(acme + "\\acme_files\\logo.png", "png");
  std::string folder = dir.str();
  while (folder.size() < 400)
    folder += "\\" + std::string(std::min<std::size_t>(50, 400 - folder.size() - 1), 'd');
  ASSERT_EQ(folder.size(), 400u);
  const std::string signatures = folder + "\\";
  const auto read = [&](const std::string& name) {
    return ReadFile(platform::FileSystemPath(signatures + name));
  };
  {
    const signature::SignatureFolderTurn turn(signatures);
    EXPECT_TRUE(signature::StagedSignature(acme, signatures).Commit());
  }
  EXPECT_EQ(read("acme.htm"), "page");
  EXPECT_EQ(read("acme_files\\logo.png"), "png");

  const std::string ready = signatures + ".pennrove-ready-7-8";
  WriteFile(platform::FileSystemPath(ready + "\\acme_files\\logo.png"), "left");
  {  // two days old (the C++ library sets no folder's time here)
    const HANDLE handle = CreateFileW(platform::FileSystemPath(ready).c_str(), FILE_WRITE_ATTRIBUTES, 0,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER time{{now.dwLowDateTime, now.dwHighDateTime}};
    time.QuadPart -= 48ull * 3600 * 10'000'000;
    const FILETIME old{time.LowPart, time.HighPart};
    EXPECT_TRUE(SetFileTime(handle, nullptr, nullptr, &old));
    CloseHandle(handle);
  }
  {
    const signature::SignatureFolderTurn turn(signatures);
    EXPECT_TRUE(turn.Problems().empty()) << turn.Problems().front();
  }
  EXPECT_FALSE(std::filesystem::exists(platform::FileSystemPath(ready)));
  EXPECT_EQ(read("acme_files\\logo.png"), "png");

  platform::CopyFiles({acme + "\\*.*"}, signatures + "copy");
  EXPECT_EQ(read("copy\\acme_files\\logo.png"), "png");
  platform::DeleteFiles({signatures + "copy\\acme*"});
  std::error_code error;
  EXPECT_TRUE(platform::ListFolder(signatures + "copy", error).empty());
  EXPECT_FALSE(error) << error.message();
  EXPECT_FALSE(std::filesystem::exists("logo.png")) << "the folder the process runs in";
  platform::RemoveTree(dir.sub(std::string(50, 'd')), error);
  EXPECT_FALSE(error) << error.message();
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

// The file code page is the ANSI code page, without "best fit" stand-ins, whichever of
// the Western, Central European and Cyrillic code pages the test runs under.
TEST(Win32Text, AnsiCodePageBothWays) {
  std::string ascii;
  for (char c = 32; c < 127; ++c) ascii += c;
  const std::u16string wide = platform::DecodeAnsi(ascii);
  EXPECT_EQ(wide.size(), ascii.size());
  std::string back;
  EXPECT_TRUE(platform::EncodeAnsi(wide, back));
  EXPECT_EQ(back, ascii);
  std::string cjk;
  EXPECT_FALSE(platform::EncodeAnsi(u"a\u4E2D b", cjk));
  EXPECT_EQ(cjk, "a? b") << "outside the code page";
  EXPECT_EQ(platform::DecodeAnsi(""), u"");

  struct Character {
    std::string bytes;  // "" when the code page cannot hold it
    std::u16string text;
  };
  std::vector<Character> cases;
  if (GetACP() == 1252)
    cases = {{"\x80\xE9", u"\u20AC\u00E9"}, {"\x81\x8D", u"\u0081\u008D"}, {"", u"\u0141"}, {"", u"\u0418"}};
  if (GetACP() == 1250) cases = {{"\xA3\xE9\x8A", u"\u0141\u00E9\u0160"}, {"", u"\u0418"}, {"", u"\u00C6"}};
  if (GetACP() == 1251) cases = {{"\xC8\xE2", u"\u0418\u0432"}, {"", u"\u0141"}, {"", u"\u00E9"}};
  ASSERT_FALSE(cases.empty()) << "code page " << GetACP();
  for (const Character& c : cases) {
    std::string bytes;
    EXPECT_EQ(platform::EncodeAnsi(c.text, bytes), !c.bytes.empty()) << GetACP();
    if (c.bytes.empty()) {
      EXPECT_EQ(bytes, std::string(c.text.size(), '?')) << "no best fit";
    } else {
      EXPECT_EQ(bytes, c.bytes);
      EXPECT_EQ(platform::DecodeAnsi(c.bytes), c.text);
    }
  }
}

}  // namespace
