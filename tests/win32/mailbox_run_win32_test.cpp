// A copy of a template for each mailbox on the Windows services: the one search for
// every mailbox over wldap32, file names with letters beyond ASCII made through the
// UTF-16 calls ("Zoë (zoë@corp.example).htm"), each account's defaults in the
// Office 16 profile read back with the registry API, and the removal of the copy of an
// account that leaves the profile.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "support/program_home.h"
#include "support/run_program.h"
#include "support/slapd_server.h"
#include "support/temp_dir.h"
#include "support/win32/ansi_text.h"
#include "support/win32/registry_keys.h"

namespace {

const std::string kOffice = "Software\\Microsoft\\Office\\16.0";
const std::string kOutlook = kOffice + "\\Outlook";
const std::string kAccounts = kOutlook + "\\Profiles\\Outlook\\9375CFF0413111d3B88A00104B2A6676\\";
const std::string kOwnKey = "Software\\Tamsworth\\Pennrove";

// "Zoë" in UTF-8, as the program names files, and in the ANSI code page (1252), as the
// registry's ANSI calls take and give it.
const std::string kZoe = "Zo\xC3\xAB";
const std::string kZoeAnsi = "Zo\xEB";

// Every entry below `folder` by its path (UTF-8), with its bytes ("<folder>" for a
// folder).
std::map<std::string, std::string> FilesBelow(const std::string& folder) {
  std::map<std::string, std::string> files;
  const std::filesystem::path root = platform::FileSystemPath(folder);
  if (!std::filesystem::exists(root)) return files;
  // The iterator's paths start with the root as given, whatever its form.
  std::string prefix = platform::PathText(root);
  if (!prefix.ends_with('\\')) prefix += '\\';
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    files[platform::PathText(entry.path()).substr(prefix.size())] =
        entry.is_regular_file() ? ReadFile(entry.path()) : "<folder>";
  }
  return files;
}

std::optional<RegistryValue> AnsiText(const std::string& text) { return RegistryValue{REG_SZ, text + '\0'}; }

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(Win32MailboxRun, EachMailboxGetsItsOwnCopyUnderANameBeyondAscii) {
  ASSERT_EQ(GetACP(), 1252u) << "the registry's ANSI text is compared in the Western code page";
  const ProgramHome home;
  const TempDir sigs;
  ScopedRegistryKey version(HKEY_CLASSES_ROOT, "Outlook.Application\\CurVer");
  version.SetString("", "Outlook.Application.16");
  ScopedRegistryKey outlook(HKEY_CURRENT_USER, kOutlook);
  outlook.SetString("DefaultProfile", "Outlook");
  ScopedRegistryKey own(HKEY_CURRENT_USER, kOwnKey);  // removed afterwards
  ScopedRegistryKey user(HKEY_CURRENT_USER, kAccounts + "00000001");
  user.SetString("Account Name", "current.user@corp.example");
  std::optional<ScopedRegistryKey> shared;
  shared.emplace(HKEY_CURRENT_USER, kAccounts + "00000002");
  shared->SetString("Account Name", "zo\xEB@corp.example");
  ScopedRegistryKey imap(HKEY_CURRENT_USER, kAccounts + "00000003");
  imap.SetString("Account Name", "jo@imap.example");

  // The template Zoë, whose page (UTF-8, as is the plain text made from it) links its
  // picture in Zoë_files.
  const std::string folder = platform::PathText(sigs.path()) + "\\" + kZoe;
  WriteFile(platform::FileSystemPath(folder + "\\" + kZoe + ".htm"),
            "<p>%mailbox.displayName% %mailbox.telephoneNumber%<img src=\"" + kZoe +
                "_files/image001.png\"></p>\n");
  WriteFile(platform::FileSystemPath(folder + "\\" + kZoe + "_files\\image001.png"), "PNG");
  WriteFile(sigs.sub("rules.ini"), "[Zoe]\r\nPath=" + kZoe + "\r\nNew=yes\r\nReply=yes\r\n");
  const std::vector<std::string> rules = {"/RULES:" + sigs.sub("rules.ini"),
                                          "/DOMAIN:" + TestDirectory().Address()};

  ProgramResult result = RunProgram(PENNROVE_EXE, rules, home.Environment());
  ASSERT_EQ(result.exitCode, 0) << testing::PrintToString(result.lines);
  const std::string mine = kZoe + " (current.user@corp.example)";
  const std::string zoe = kZoe + " (zo\xC3\xAB@corp.example)";
  EXPECT_TRUE(HasLine(result.lines,
                      "Account jo@imap.example in profile Outlook: no directory entry holds "
                      "jo@imap.example, so it gets no signature of its own"))
      << testing::PrintToString(result.lines);
  EXPECT_TRUE(HasLine(result.lines, Piped("Account zo\xC3\xAB@corp.example in profile Outlook: " + zoe +
                                          " for new messages")))
      << testing::PrintToString(result.lines);
  const std::string signatures = platform::PathText(platform::FileSystemPath(home.SignatureFolder()));
  const std::map<std::string, std::string> files = FilesBelow(signatures);
  EXPECT_EQ(files, (std::map<std::string, std::string>{
                       {mine + ".htm",
                        "<p>Zo&#235; Current +1 555 0100<img "
                        "src=\"Zo%C3%AB%20%28current.user%40corp.example%29_files/image001.png\"></p>\r\n"},
                       {mine + ".txt", "Zo\xC3\xAB Current +1 555 0100\r\n"},
                       {mine + "_files", "<folder>"},
                       {mine + "_files\\image001.png", "PNG"},
                       {zoe + ".htm",
                        "<p>Zo&#235; Shared +1 555 0112<img "
                        "src=\"Zo%C3%AB%20%28zo%C3%AB%40corp.example%29_files/image001.png\"></p>\r\n"},
                       {zoe + ".txt", "Zo\xC3\xAB Shared +1 555 0112\r\n"},
                       {zoe + "_files", "<folder>"},
                       {zoe + "_files\\image001.png", "PNG"}}));
  const std::string mineAnsi = kZoeAnsi + " (current.user@corp.example)";
  const std::string zoeAnsi = kZoeAnsi + " (zo\xEB@corp.example)";
  for (const char* name : {"New Signature", "Reply-Forward Signature"}) {
    EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, kAccounts + "00000001", name), AnsiText(mineAnsi)) << name;
    EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, kAccounts + "00000002", name), AnsiText(zoeAnsi)) << name;
    EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, kAccounts + "00000003", name), std::nullopt) << name;
  }

  // The shared mailbox's account leaves the profile: its copy goes, the record with it.
  shared.reset();
  result = RunProgram(PENNROVE_EXE, rules, home.Environment());
  ASSERT_EQ(result.exitCode, 0) << testing::PrintToString(result.lines);
  EXPECT_TRUE(HasLine(result.lines, Piped("Removing " + zoe))) << testing::PrintToString(result.lines);
  std::map<std::string, std::string> left = files;
  std::erase_if(left, [&](const auto& file) { return file.first.starts_with(zoe); });
  EXPECT_EQ(FilesBelow(signatures), left);
  EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, kOwnKey, "Rules Signatures"), AnsiText(mineAnsi + "*"));

  result = RunProgram(PENNROVE_EXE, {"/DELETE:" + kZoe}, home.Environment());
  ASSERT_EQ(result.exitCode, 0) << testing::PrintToString(result.lines);
  EXPECT_EQ(FilesBelow(signatures), (std::map<std::string, std::string>{}));
  EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, kAccounts + "00000001", "New Signature"), std::nullopt);
}

}  // namespace
