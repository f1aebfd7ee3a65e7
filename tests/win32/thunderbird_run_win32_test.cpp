// Thunderbird on the Windows build: pennrove.exe under Wine finds the profiles that
// %APPDATA%\Thunderbird\profiles.ini lists (one relative, one absolute, both with
// letters beyond ASCII in their paths, read through the UTF-16 calls), deploys the
// signature into each and writes its block of user.js; a second run changes nothing,
// and a removal leaves each user.js as the user had it. (No Windows Thunderbird runs
// here: the files are what the run is checked by.)
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "support/program_home.h"
#include "support/run_program.h"
#include "support/slapd_server.h"
#include "support/temp_dir.h"
#include "support/thunderbird_home_seed.h"

namespace {

// A profile's own settings before pennrove comes: one account with two identities.
constexpr const char* kPrefsJs =
    "user_pref(\"mail.accountmanager.accounts\", \"account1\");\n"
    "user_pref(\"mail.account.account1.identities\", \"id1,id2\");\n"
    "user_pref(\"mail.identity.id1.useremail\", \"jo@corp.example\");\n"
    "user_pref(\"mail.identity.id2.useremail\", \"sales@corp.example\");\n";
constexpr const char* kUserJs =
    "// the user's own\r\nuser_pref(\"mail.identity.id2.fullName\", \"Sales\");\r\n";

// UTF-8 text as the program names paths, to and from the file system's form.
std::filesystem::path Path(const std::string& utf8) { return platform::FileSystemPath(utf8); }

bool Has(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The JavaScript string of a Windows path in user.js: each backslash doubled.
std::string Quoted(const std::string& path) {
  std::string quoted;
  for (const char c : path) {
    if (c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted;
}

TEST(Win32ThunderbirdRun, EachProfileOfProfilesIniGetsTheSignatureAndItsUserJsBlock) {
  const TempDir data;
  const ProgramHome home;
  const ThunderbirdHomeSeed seed(data.sub("Roaming"));
  const std::string thunderbird = seed.ThunderbirdFolder();
  // "Łódź" and "Zoë", as Thunderbird writes profiles.ini: UTF-8, a relative Path with
  // forward slashes.
  const std::string relative = thunderbird +
                               "\\Profiles\\x1.\xC5\x81\xC3\xB3"
                               "d\xC5\xBA";
  const std::string absolute = platform::PathText(data.path()) + "\\Zo\xC3\xAB Profile";
  WriteFile(Path(thunderbird + "\\profiles.ini"),
            "[General]\r\nStartWithLastProfile=1\r\n\r\n[Profile0]\r\nName=default\r\nIsRelative=1\r\n"
            "Path=Profiles/x1.\xC5\x81\xC3\xB3"
            "d\xC5\xBA\r\nDefault=1\r\n\r\n[Profile1]\r\nName=work\r\n"
            "IsRelative=0\r\nPath=" +
                absolute + "\r\n");
  // Each profile's name, folder, and folder as the lines name it: printed to a pipe in
  // the ANSI code page (1252), where "Ł" and "ź" have no character.
  struct Profile {
    std::string name, folder, printed;
  };
  const std::vector<Profile> profiles = {{"default", relative,
                                          thunderbird + "\\Profiles\\x1.?\xC3\xB3"
                                                        "d?"},
                                         {"work", absolute, absolute}};
  for (const auto& [name, folder, printed] : profiles) {
    WriteFile(Path(folder + "\\prefs.js"), kPrefsJs);
    WriteFile(Path(folder + "\\user.js"), kUserJs);
  }
  const std::string acme = std::string(PENNROVE_SOURCE_DIR) + "\\examples\\acme";
  const std::vector<std::string> update = {"/PATH:" + acme, "/APPLY", "/CLIENT:thunderbird",
                                           "/DOMAIN:" + TestDirectory().Address()};

  const ProgramResult first = RunProgram(PENNROVE_EXE, update, home.Environment());
  ASSERT_EQ(first.exitCode, 0) << testing::PrintToString(first.lines);
  std::vector<std::string> userJs;
  for (const auto& [name, folder, printed] : profiles) {
    SCOPED_TRACE(name);
    const std::string deployed = folder + "\\pennrove\\acme.htm";
    EXPECT_TRUE(Has(first.lines, "Creating signature files in " + printed + "\\pennrove\\acme"))
        << testing::PrintToString(first.lines);
    for (const char* address : {"jo@corp.example", "sales@corp.example"}) {
      EXPECT_TRUE(Has(first.lines, std::string("Identity ") + address + " in Thunderbird profile " + name +
                                       ": acme for new messages"));
    }
    // The page filled, its picture named by an absolute file URL of the deployed folder.
    const std::string page = ReadFile(Path(deployed));
    EXPECT_NE(page.find("Corp Example Ltd"), std::string::npos);
    EXPECT_NE(page.find("src=\"file:///"), std::string::npos);
    EXPECT_EQ(page.find("src=\"acme_files/"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(Path(folder + "\\pennrove\\acme_files\\image001.png")));
    const std::string written = ReadFile(Path(folder + "\\user.js"));
    EXPECT_EQ(written.rfind(kUserJs, 0), 0u) << "the user's lines stay first, byte for byte";
    for (const char* id : {"id1", "id2"}) {
      const std::string pref = std::string("user_pref(\"mail.identity.") + id;
      EXPECT_NE(written.find(pref + ".sig_file\", \"" + Quoted(deployed) + "\");"), std::string::npos)
          << written;
      EXPECT_NE(written.find(pref + ".sig_file-rel\", \"[ProfD]pennrove/acme.htm\");"), std::string::npos);
      EXPECT_NE(written.find(pref + ".attach_signature\", true);"), std::string::npos);
      EXPECT_NE(written.find(pref + ".sig_on_reply\", false);"), std::string::npos);
    }
    userJs.push_back(written);
  }
  // /CLIENT:thunderbird: nothing but the banner speaks of Outlook.
  for (std::size_t i = 1; i < first.lines.size(); ++i)
    EXPECT_EQ(first.lines[i].find("Outlook"), std::string::npos) << first.lines[i];

  const ProgramResult second = RunProgram(PENNROVE_EXE, update, home.Environment());
  ASSERT_EQ(second.exitCode, 0) << testing::PrintToString(second.lines);
  for (std::size_t i = 0; i < profiles.size(); ++i) {
    const std::string& folder = profiles[i].folder;
    EXPECT_TRUE(Has(second.lines, "Signature unchanged in " + profiles[i].printed + "\\pennrove\\acme"))
        << testing::PrintToString(second.lines);
    EXPECT_EQ(ReadFile(Path(folder + "\\user.js")), userJs[i]);
  }

  const ProgramResult removal = RunProgram(PENNROVE_EXE, {"/DELETE:acme"}, home.Environment());
  ASSERT_EQ(removal.exitCode, 0) << testing::PrintToString(removal.lines);
  for (const auto& [name, folder, printed] : profiles) {
    EXPECT_EQ(ReadFile(Path(folder + "\\user.js")), kUserJs) << name;
    EXPECT_FALSE(std::filesystem::exists(Path(folder + "\\pennrove\\acme.htm"))) << name;
    EXPECT_EQ(ReadFile(Path(folder + "\\prefs.js")), kPrefsJs) << name;
  }
}

}  // namespace
