// pennrove.exe end to end on the Windows services: the test directory server through
// wldap32, the user's real signature folder, the registry read back with the registry
// API, and a command line split by the program's own rule.
#include <windows.h>
#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <utility>

#include "platform/file_system.h"
#include "support/application_data_seed.h"
#include "support/program_home.h"
#include "support/run_program.h"
#include "support/sample_pictures.h"
#include "support/slapd_server.h"
#include "support/stand_in_process.h"
#include "support/temp_dir.h"
#include "support/win32/ansi_text.h"
#include "support/win32/registry_keys.h"

namespace {

using namespace std::string_literals;

const std::string kProfileAccount =
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles\\OUTLOOK\\"
    "9375CFF0413111d3B88A00104B2A6676\\00000001";
const std::string kMailSettings = "Software\\Microsoft\\Office\\16.0\\Common\\MailSettings";

std::string AppData() {
  char folder[MAX_PATH] = {};
  if (SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK) return {};
  return folder;
}

std::string CurrentUser() {
  char name[256] = {};
  DWORD size = sizeof name;
  return GetUserNameA(name, &size) ? name : "";
}

std::vector<std::string> WithBanner(const std::vector<std::string>& lines) {
  std::vector<std::string> all = {"Tamsworth's Pennrove - Outlook Signature Updater",
                                  "Version 1.0 - Copyright (c) Tamsworth. All rights reserved.", ""};
  all.insert(all.end(), lines.begin(), lines.end());
  return all;
}

RegistryValue Binary(const std::string& bytes) { return {REG_BINARY, bytes}; }
RegistryValue Text(const std::string& text) { return {REG_SZ, text + '\0'}; }

// The mail client as the program finds it: version 16, the profile OUTLOOK with one
// mail account, and the common mail settings key. The program creates none of these
// keys; the test makes them and takes them away again, as well as the signature files
// the runs leave.
class Win32UpdateRunTest : public testing::Test {
 protected:
  Win32UpdateRunTest() {
    version_.SetString("", "Outlook.Application.16");
    account_.SetDword("MAPI Provider", 5);
  }

  // A template folder `folder`\acme (folder may hold blanks) with the three files.
  std::string MakeTemplate(const std::string& folder) {
    const std::string acme = sigs_.sub(folder + "\\acme");
    WriteFile(acme + "\\acme.htm", "<p>%displayName%</p>\n<p>%telephoneNumber%</p>\n");
    WriteFile(acme + "\\acme.rtf", "{\\rtf1 %title%\\par}\n");
    WriteFile(acme + "\\acme.txt", "%displayName%\n%company%\n");
    return acme;
  }

  ProgramResult Run(const std::vector<std::string>& arguments) {
    return RunProgram(PENNROVE_EXE, arguments, home_.Environment());
  }

  std::filesystem::path Signature(const std::string& file) const { return home_.SignatureFolder() + file; }

  ScopedRegistryKey version_{HKEY_CLASSES_ROOT, "Outlook.Application\\CurVer"};
  ScopedRegistryKey account_{HKEY_CURRENT_USER, kProfileAccount};
  ScopedRegistryKey mailSettings_{HKEY_CURRENT_USER, kMailSettings};
  ProgramHome home_;
  TempDir sigs_;
};

TEST_F(Win32UpdateRunTest, UpdateThenExtractThenRemove) {
  ASSERT_EQ(GetACP(), 1252u) << "the expected file bytes are those of the Western code page";
  const std::string appData = AppData();
  ASSERT_FALSE(appData.empty());
  ASSERT_EQ(home_.SignatureFolder(), appData + "\\microsoft\\signatures\\");
  const std::string address = TestDirectory().Address();
  const std::string acme = MakeTemplate("templates");

  const ProgramResult update = Run({"/PATH:" + acme, "/APPLY", "/REPLY", "/FORCE", "/DOMAIN:" + address});
  EXPECT_EQ(update.exitCode, 0);
  EXPECT_EQ(update.lines,
            WithBanner({"Using Outlook 16", "Connecting to " + address, "Current user is " + CurrentUser(),
                        "Creating signature files in " + appData + "\\microsoft\\signatures\\acme",
                        "ReWriting acme.htm", "ReWriting acme.rtf", "ReWriting acme.txt",
                        "Applying Signature to Outlook", "Account 00000001 in profile OUTLOOK",
                        "Forcing Signature", "Signature Applied"}));
  // The directory's UTF-8 "Zoë": a character reference on the web page, one byte of
  // the ANSI code page in the plain text, whose template is ASCII.
  EXPECT_EQ(ReadFile(Signature("acme.htm")), "<p>Zo&#235; Current</p>\r\n<p>+1 555 0100</p>\r\n");
  EXPECT_EQ(ReadFile(Signature("acme.rtf")), "{\\rtf1 Signature Tester\\par}\r\n");
  EXPECT_EQ(ReadFile(Signature("acme.txt")), "Zo\xEB Current\r\nCorp Example Ltd\r\n");

  const RegistryValue name = Binary("a\0c\0m\0e\0\0\0"s);
  EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, kProfileAccount, "New Signature"), name);
  EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, kProfileAccount, "Reply-Forward Signature"), name);
  EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, kMailSettings, "NewSignature"), Text("acme"));
  EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, kMailSettings, "Reply-Forward"), Text("acme"));

  const std::string out = sigs_.sub("extracted\\acme");
  const ProgramResult extract = Run({"/EXTRACT:acme", "/PATH:" + out});
  EXPECT_EQ(extract.exitCode, 0);
  EXPECT_EQ(extract.lines, WithBanner({"Using Outlook 16", "Signature Extracted"}));
  for (const char* file : {"acme.htm", "acme.rtf", "acme.txt"}) {
    EXPECT_EQ(ReadFile(out + "\\" + file), ReadFile(Signature(file))) << file;
  }

  const ProgramResult remove = Run({"/DELETE:acme"});
  EXPECT_EQ(remove.exitCode, 0);
  EXPECT_EQ(remove.lines,
            WithBanner({"Using Outlook 16", "Removing acme", "Removing files", "Signature Removed"}));
  for (const char* file : {"acme.htm", "acme.rtf", "acme.txt"}) {
    EXPECT_FALSE(std::filesystem::exists(Signature(file))) << file;
  }
  for (const char* value : {"New Signature", "Reply-Forward Signature"}) {
    EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, kProfileAccount, value), std::nullopt) << value;
  }
  for (const char* value : {"NewSignature", "Reply-Forward"}) {
    EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, kMailSettings, value), std::nullopt) << value;
  }
}

// The user's photo through wldap32: its bytes land in the deployed companion folder
// (wide paths, a blank in the name), never in the template's, and the page names the
// picture by its URL-escaped relative path.
TEST_F(Win32UpdateRunTest, PhotoLandsInTheDeployedCompanionFolder) {
  const std::string folder = sigs_.sub("templates\\my photo");
  WriteFile(folder + "\\my photo.htm", "<p><img width=24\nsrc=\"%?thumbnailPhoto%\"></p>\n");
  WriteFile(folder + "\\my photo.rtf", "{\\rtf1 %thumbnailPhoto%\\par}\n");
  const ProgramResult update = Run({"/PATH:" + folder, "/DOMAIN:" + TestDirectory().Address()});
  EXPECT_EQ(update.exitCode, 0);
  EXPECT_EQ(ReadFile(Signature("my photo.htm")),
            "<p><img width=24\r\nsrc=\"my%20photo_files/thumbnailPhoto.png\"></p>\r\n");
  EXPECT_EQ(ReadFile(Signature("my photo_files\\thumbnailPhoto.png")), sample_pictures::Png());
  EXPECT_TRUE(ReadFile(Signature("my photo.rtf")).starts_with("{\\rtf1 {\\pict\\pngblip\\picw24\\pich18"));
  EXPECT_FALSE(std::filesystem::exists(folder + "\\my photo_files"));
}

// Outlook 2016 to Microsoft 365 in German, with the profile "Work" as its default: the
// account value is text, the roaming-signatures switch is made, and the files go to the
// folder Outlook records, all read back with the registry API and the file system.
TEST_F(Win32UpdateRunTest, Outlook16LayoutGetsTheSameValuesAsThePosixStore) {
  const std::string office = "Software\\Microsoft\\Office\\16.0";
  const std::string work =
      office +
      "\\Outlook\\Profiles\\Work\\9375CFF0413111d3B88A00104B2A6676\\0a0d020000000000c000000000000046";
  ScopedRegistryKey outlook(HKEY_CURRENT_USER, office + "\\Outlook");
  outlook.SetString("DefaultProfile", "Work");
  ScopedRegistryKey account(HKEY_CURRENT_USER, work);
  account.SetString("Account Name", "jdoe@corp.example");
  ScopedRegistryKey general(HKEY_CURRENT_USER, office + "\\Common\\General");
  general.SetString("Signatures", "Signaturen");

  const std::string appData = AppData();
  ASSERT_FALSE(appData.empty());
  const std::filesystem::path folder = appData + "\\microsoft\\Signaturen";
  ASSERT_FALSE(std::filesystem::exists(folder)) << "left over from an earlier run";
  struct RemoveAfter {
    std::filesystem::path path;
    ~RemoveAfter() { std::filesystem::remove_all(path); }
  } cleanUp{folder};

  const std::string address = TestDirectory().Address();
  const ProgramResult update =
      Run({"/PATH:" + MakeTemplate("templates"), "/APPLY", "/REPLY", "/DOMAIN:" + address});
  EXPECT_EQ(update.exitCode, 0);
  ASSERT_GE(update.lines.size(), 7u);
  EXPECT_EQ(update.lines[6], "Creating signature files in " + folder.string() + "\\acme");
  EXPECT_EQ(ReadFile(folder / "acme.txt"), "Zo\xEB Current\r\nCorp Example Ltd\r\n");

  EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, work, "New Signature"), Text("acme"));
  EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, work, "Reply-Forward Signature"), Text("acme"));
  EXPECT_EQ(
      QueryValue(HKEY_CURRENT_USER, office + "\\Outlook\\Setup", "DisableRoamingSignaturesTemporaryToggle"),
      (RegistryValue{REG_DWORD, "\x01\0\0\0"s}));
  EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, kProfileAccount, "New Signature"), std::nullopt)
      << "the profile OUTLOOK is not the default one";

  const ProgramResult remove = Run({"/DELETE:acme"});
  EXPECT_EQ(remove.exitCode, 0);
  EXPECT_EQ(remove.lines.back(), "Signature Removed");
  EXPECT_FALSE(std::filesystem::exists(folder / "acme.txt"));
  for (const char* value : {"New Signature", "Reply-Forward Signature"}) {
    EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, work, value), std::nullopt) << value;
  }
}

// A preview on the Windows services, for the current user and another login: the files
// go to the preview folder only, the registry read back with the registry API holds
// none of the values the preview names, and a stand-in outlook.exe keeps running. A
// real run then deploys the same bytes.
TEST_F(Win32UpdateRunTest, PreviewTouchesNothingAndARealRunDeploysTheSameBytes) {
  const std::string address = TestDirectory().Address();
  const std::string acme = MakeTemplate("templates");
  const std::string preview = sigs_.sub("preview");
  StandInProcess outlook(sigs_.path() / "office" / "outlook.exe", false);
  const std::vector<std::string> before = home_.Listing();
  const std::vector<std::string> update = {"/PATH:" + acme, "/APPLY", "/FORCE", "/DOMAIN:" + address,
                                           "/VALUE-displayName:Jo Doe"};
  std::vector<std::string> arguments = update;
  arguments.push_back("/PREVIEW:" + preview);
  const ProgramResult result = Run(arguments);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.lines,
            WithBanner({"Using Outlook 16", "Connecting to " + address, "Current user is " + CurrentUser(),
                        "Creating signature files in " + preview + "\\acme", "ReWriting acme.htm",
                        "ReWriting acme.rtf", "ReWriting acme.txt", "Applying Signature to Outlook",
                        "Account 00000001 in profile OUTLOOK", "Forcing Signature",
                        "HKEY_CURRENT_USER\\" + kProfileAccount +
                            " \"New Signature\" = hex:61,00,63,00,6d,00,65,00,00,00  (new)",
                        "HKEY_CURRENT_USER\\" + kMailSettings + " \"NewSignature\" = \"acme\"  (new)",
                        "%displayName% = Jo Doe  (from /VALUE-)",
                        "%telephoneNumber% = +1 555 0100  (from directory)",
                        "%title% = Signature Tester  (from directory)",
                        "%company% = Corp Example Ltd  (from directory)", "Preview written to " + preview}));
  EXPECT_EQ(home_.Listing(), before);
  EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, kProfileAccount, "New Signature"), std::nullopt);
  EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, kMailSettings, "NewSignature"), std::nullopt);
  EXPECT_EQ(outlook.WaitForEnd(std::chrono::milliseconds(0)), StandInProcess::Ending::Running);

  const std::string other = sigs_.sub("other");
  const ProgramResult colleague =
      Run({"/PATH:" + acme, "/DOMAIN:" + address, "/PREVIEW:" + other, "/USER:o'neill"});
  EXPECT_EQ(colleague.exitCode, 0);
  ASSERT_GE(colleague.lines.size(), 6u);
  EXPECT_EQ(colleague.lines[5], "Current user is o'neill");
  EXPECT_EQ(ReadFile(other + "\\acme\\acme.rtf"), "{\\rtf1 Colonel\\par}\r\n");
  EXPECT_EQ(home_.Listing(), before);

  ASSERT_EQ(Run(update).exitCode, 0);
  for (const char* file : {"acme.htm", "acme.rtf", "acme.txt"}) {
    EXPECT_EQ(ReadFile(preview + "\\acme\\" + file), ReadFile(Signature(file))) << file;
  }
}

// The same logon again and again, each step from the state the one before left, with a
// stand-in Outlook running: the files are swapped only when they change, Outlook is
// closed only when a registry value must change.
TEST_F(Win32UpdateRunTest, ALogonWithNothingNewLeavesTheFilesAndOutlookAlone) {
  const std::string address = TestDirectory().Address();
  const std::string acme = MakeTemplate("templates");
  const auto snapshot = [&] {
    std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>> files;
    if (!std::filesystem::exists(home_.SignatureFolder())) return files;  // before the first run
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home_.SignatureFolder())) {
      if (entry.is_regular_file())
        files[entry.path().string()] = {ReadFile(entry.path()), entry.last_write_time()};
    }
    return files;
  };
  const std::vector<std::string> deployed = {
      "Creating signature files in " + home_.SignatureFolder() + "acme", "ReWriting acme.htm",
      "ReWriting acme.rtf", "ReWriting acme.txt"};
  const std::vector<std::string> unchanged = {"Signature unchanged"};
  std::optional<ScopedRegistryKey> secondAccount;
  struct Step {
    const char* what;
    bool newAccount;
    const char* value;  // /VALUE-displayName
    std::vector<std::string> deployLines;
    bool closesOutlook;
    const char* last;
  };
  const Step steps[] = {
      {"the first run", false, "Zoe", deployed, true, "Signature Applied"},
      {"the same run again", false, "Zoe", unchanged, false, "Nothing changed"},
      {"a changed placeholder value", false, "Jo Doe", deployed, false, "Signatures deployed"},
      {"a new account", true, "Jo Doe", unchanged, true, "Signature Applied"},
  };
  int index = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.newAccount) {
      secondAccount.emplace(HKEY_CURRENT_USER, kProfileAccount.substr(0, kProfileAccount.size() - 1) + "2");
      secondAccount->SetString("Email", "jo@example.org");
    }
    StandInProcess outlook(sigs_.path() / std::to_string(index++) / "outlook.exe", false);
    const auto before = snapshot();
    const ProgramResult result =
        Run({"/PATH:" + acme, "/APPLY", "/DOMAIN:" + address, "/VALUE-displayName:"s + step.value});
    EXPECT_EQ(result.exitCode, 0);
    std::vector<std::string> expected = {"Using Outlook 16", "Connecting to " + address,
                                         "Current user is " + CurrentUser()};
    expected.insert(expected.end(), step.deployLines.begin(), step.deployLines.end());
    expected.push_back(step.closesOutlook ? "Closing Outlook" : "Outlook left running: no setting changed");
    expected.insert(expected.end(), {"Applying Signature to Outlook", "Account 00000001 in profile OUTLOOK"});
    if (step.newAccount) expected.push_back("Account 00000002 in profile OUTLOOK");
    expected.push_back(step.last);
    EXPECT_EQ(result.lines, WithBanner(expected));
    EXPECT_EQ(snapshot() != before, step.deployLines != unchanged);
    EXPECT_EQ(outlook.WaitForEnd(std::chrono::milliseconds(step.closesOutlook ? 10000 : 0)),
              step.closesOutlook ? StandInProcess::Ending::Closed : StandInProcess::Ending::Running);
  }
  EXPECT_EQ(ReadFile(Signature("acme.txt")), "Jo Doe\r\nCorp Example Ltd\r\n");
  EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, kProfileAccount.substr(0, kProfileAccount.size() - 1) + "2",
                       "New Signature"),
            Binary("a\0c\0m\0e\0\0\0"s));
}

// Outlook may write its settings while it closes, so the values are planned again once
// it has closed. A stand-in Outlook, closed by a run that must set the reply signature,
// writes as it closes: over the new-message signature the first plan found in place (so
// the run must write it again), or a second account (which must get the signature too).
TEST_F(Win32UpdateRunTest, WhatOutlookWritesAsItClosesIsPlannedAgain) {
  const std::string address = TestDirectory().Address();
  const std::string acme = MakeTemplate("templates");
  const std::string second = kProfileAccount.substr(0, kProfileAccount.size() - 1) + "2";
  const RegistryValue name = Binary("a\0c\0m\0e\0\0\0"s);
  struct Case {
    const char* what;
    StandInProcess::ClosingWrite write;
    std::vector<std::string> accounts;  // each holding both signature values afterwards
  };
  const Case cases[] = {
      {"over the new-message signature",
       {kProfileAccount, "New Signature", "Outlook's own"},
       {kProfileAccount}},
      {"a second account", {second, "Email", "jo@example.org"}, {kProfileAccount, second}},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Run({"/PATH:" + acme, "/APPLY", "/DOMAIN:" + address}).exitCode, 0);
    ASSERT_EQ(QueryValue(HKEY_CURRENT_USER, kProfileAccount, "New Signature"), name);
    RegDeleteKeyValueA(HKEY_CURRENT_USER, kProfileAccount.c_str(), "Reply-Forward Signature");
    StandInProcess outlook(sigs_.path() / std::to_string(index++) / "outlook.exe", false, c.write);

    const ProgramResult result = Run({"/PATH:" + acme, "/APPLY", "/REPLY", "/DOMAIN:" + address});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(outlook.WaitForEnd(std::chrono::milliseconds(10000)), StandInProcess::Ending::Closed);
    for (const std::string& account : c.accounts) {
      SCOPED_TRACE(account);
      EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, account, "New Signature"), name);
      EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, account, "Reply-Forward Signature"), name);
      const std::string line = "Account " + account.substr(account.rfind('\\') + 1) + " in profile OUTLOOK";
      EXPECT_EQ(std::count(result.lines.begin(), result.lines.end(), line), 1)
          << testing::PrintToString(result.lines);
    }
    RegDeleteTreeA(HKEY_CURRENT_USER, second.c_str());
  }
}

// RunProgram passes an argument with a blank in quotes: "/PATH:c:\my sigs\acme\" must
// reach the program whole, its closing quote not taken as escaped by the backslash.
// A folder of `length` characters below `parent`, made.
std::string DeepFolder(const std::string& parent, std::size_t length) {
  std::string folder = parent;
  while (folder.size() < length)
    folder += "\\" + std::string(std::min<std::size_t>(50, length - folder.size() - 1), 'd');
  std::filesystem::create_directories(platform::FileSystemPath(folder));
  return folder;
}

// A share of this machine, \\localhost\<name>, for the length of a test. Wine maps
// \\<server>\<share> to the folder dosdevices/unc/<server>/<share> of its prefix, so
// the share is a folder made there; empty when not under Wine (or without
// WINEPREFIX), where no share can be made without an administrator.
class LocalShare {
 public:
  LocalShare() {
    const char* prefix = std::getenv("WINEPREFIX");
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    if (prefix == nullptr || *prefix != '/' || ntdll == nullptr ||
        GetProcAddress(ntdll, "wine_get_version") == nullptr)
      return;
    const std::string name = "pennrove-" + std::to_string(GetCurrentProcessId());
    folder_ = "Z:" + std::string(prefix) + "\\dosdevices\\unc\\localhost\\" + name;
    std::replace(folder_.begin(), folder_.end(), '/', '\\');
    std::filesystem::create_directories(platform::FileSystemPath(folder_));
    unc_ = "\\\\localhost\\" + name;
  }
  ~LocalShare() {
    std::error_code error;
    if (!folder_.empty()) platform::RemoveTree(folder_, error);
  }
  LocalShare(const LocalShare&) = delete;
  LocalShare& operator=(const LocalShare&) = delete;

  // "\\localhost\<name>"; empty when there is no share.
  const std::string& Unc() const { return unc_; }

 private:
  std::string folder_;
  std::string unc_;
};

// Application data deep in a redirected profile, on a local disk and on a share: the
// work names take each path of the signature folder past MAX_PATH. Everything lands
// there, a run with nothing new changes nothing, and nothing reaches the folder the
// program runs in. (Wine's shell gives no application-data folder beyond MAX_PATH,
// falling back to the default one: deeper folders are tried below the known folder, in
// platform_win32_test.)
TEST_F(Win32UpdateRunTest, DeepApplicationDataGetsTheWholeSignature) {
  const std::string address = TestDirectory().Address();
  const std::string acme = MakeTemplate("templates");
  WriteFile(acme + "\\acme_files\\logo.png", "png");
  const TempDir disk;
  const LocalShare share;
  ASSERT_FALSE(share.Unc().empty()) << "the share is made under Wine only";
  for (const std::string& root : {disk.str(), share.Unc()}) {
    for (const std::size_t length : {150u, 250u}) {
      SCOPED_TRACE(root + " " + std::to_string(length));
      const std::string folder = DeepFolder(root, length);
      ASSERT_EQ(folder.size(), length);
      const ApplicationDataSeed seed(folder);
      const std::string signatures = folder + "\\microsoft\\signatures\\";
      for (const char* expected : {"Signatures deployed", "Signature unchanged"}) {
        const ProgramResult update = Run({"/PATH:" + acme, "/DOMAIN:" + address});
        EXPECT_EQ(update.exitCode, 0) << expected;
        const std::string first = "Creating signature files in " + signatures + "acme";
        EXPECT_EQ(std::count(update.lines.begin(), update.lines.end(), first),
                  expected == "Signatures deployed"s);
        EXPECT_NE(std::find(update.lines.begin(), update.lines.end(), expected), update.lines.end())
            << update.lines.back();
        EXPECT_EQ(ReadFile(platform::FileSystemPath(signatures + "acme.htm")),
                  "<p>Zo&#235; Current</p>\r\n<p>+1 555 0100</p>\r\n");
        EXPECT_EQ(ReadFile(platform::FileSystemPath(signatures + "acme_files\\logo.png")), "png");
      }
      std::error_code error;
      EXPECT_EQ(platform::ListFolder(signatures, error).size(), 4u) << "no work entry is left";
      EXPECT_FALSE(std::filesystem::exists("logo.png")) << "the folder the program runs in";
      platform::RemoveTree(root + "\\" + std::string(50, 'd'), error);
    }
  }
}

TEST_F(Win32UpdateRunTest, QuotedPathWithBlankKeepsItsTrailingBackslash) {
  const std::string acme = MakeTemplate("my sigs");
  const std::string address = TestDirectory().Address();
  const ProgramResult update = Run({"/PATH:" + acme + "\\", "/DOMAIN:" + address});
  EXPECT_EQ(update.exitCode, 0);
  EXPECT_EQ(update.lines,
            WithBanner({"Using Outlook 16", "Connecting to " + address, "Current user is " + CurrentUser(),
                        "Creating signature files in " + home_.SignatureFolder() + "acme",
                        "ReWriting acme.htm", "ReWriting acme.rtf", "ReWriting acme.txt",
                        "Outlook left running: no setting changed", "Signatures deployed"}));
  EXPECT_EQ(ReadFile(Signature("acme.txt")), "Zo\xEB Current\r\nCorp Example Ltd\r\n");

  const std::string missing = sigs_.sub("my sigs\\missing");
  const ProgramResult error = Run({"/PATH:" + missing + "\\"});
  EXPECT_EQ(error.exitCode, 1);
  EXPECT_EQ(error.lines, WithBanner({"Using Outlook 16",
                                     "ERROR: Could not find template file: " + missing + "\\missing.htm"}));
}

// The signature's entries below `folder` (names beginning "acme"), by relative path,
// with their content; folders as "name/".
std::map<std::string, std::string> SignatureSnapshot(const std::filesystem::path& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    const std::string name = std::filesystem::relative(entry.path(), folder).generic_string();
    if (name.rfind("acme", 0) != 0) continue;
    entries[entry.is_directory() ? name + "/" : name] = entry.is_directory() ? "" : ReadFile(entry.path());
  }
  return entries;
}

bool HasWorkEntries(const std::filesystem::path& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().rfind(".pennrove-", 0) == 0) return true;
  }
  return false;
}

// The tests' copy of the program ends a run at the N-th step of its stage-and-swap
// (PENNROVE_FAULT_AT), as if it were killed there: for N = 1, 2,
// ... until a run completes, each after the old signature is put back, every file is
// old or new (a companion folder may be away only while a ready folder holds it), and
// the next run makes the signature whole, with the directory reachable or not.
TEST_F(Win32UpdateRunTest, AnUpdateEndedAtAnyStepLeavesEachFileOldOrNewAndTheNextRunCompletes) {
  const std::string acme = MakeTemplate("steps");
  const auto write = [&](const std::string& version) {
    WriteFile(acme + "\\acme.txt", version + " %company%\n");
    WriteFile(acme + "\\acme_files\\image001.png", version + " picture");
  };
  const std::vector<std::string> arguments = {"/PATH:" + acme, "/DOMAIN:" + TestDirectory().Address()};
  const std::filesystem::path signatures = home_.SignatureFolder();
  write("old");
  ASSERT_EQ(Run(arguments).exitCode, 0);
  const auto old = SignatureSnapshot(signatures);
  write("new");
  ASSERT_EQ(Run(arguments).exitCode, 0);
  const auto fresh = SignatureSnapshot(signatures);
  ASSERT_NE(old.at("acme_files/image001.png"), fresh.at("acme_files/image001.png"));

  bool completed = false;
  for (int step = 1; step <= 30 && !completed; ++step) {
    SCOPED_TRACE("ended at step " + std::to_string(step));
    for (const auto& [name, content] : fresh) std::filesystem::remove_all(signatures / name);
    for (const auto& [name, content] : old) {
      if (!name.ends_with("/")) WriteFile(signatures / name, content);
    }
    std::map<std::string, std::string> environment = home_.Environment();
    environment["PENNROVE_FAULT_AT"] = std::to_string(step);
    const ProgramResult ended = RunProgram(PENNROVE_FAULT_POINTS_EXE, arguments, environment);
    if (ended.exitCode == 0) {
      completed = true;
      EXPECT_GT(step, 1) << "no run was ended: the program has no fault points";
      EXPECT_EQ(SignatureSnapshot(signatures), fresh);
      continue;
    }
    ASSERT_EQ(ended.exitCode, 137);
    const auto now = SignatureSnapshot(signatures);
    for (const auto& [name, content] : fresh) {
      const auto live = now.find(name);
      if (live == now.end()) {
        EXPECT_EQ(name.rfind("acme_files", 0), 0u) << name << " is missing";
        EXPECT_TRUE(HasWorkEntries(signatures)) << name << " is missing and no ready folder holds it";
        continue;
      }
      EXPECT_TRUE(live->second == content || live->second == old.at(name))
          << name << " is neither old nor new";
    }

    // The next run makes the signature whole: one that cannot reach the directory
    // before it fails, one that can by deploying the new one.
    if (step % 2 == 1) {
      const ProgramResult next =
          RunProgram(PENNROVE_EXE, {"/PATH:" + acme, "/DOMAIN:127.0.0.1:1"}, home_.Environment());
      EXPECT_EQ(next.exitCode, 1);
      const auto whole = SignatureSnapshot(signatures);
      for (const auto& [name, content] : fresh) {
        const auto live = whole.find(name);
        ASSERT_NE(live, whole.end()) << name << " is missing after the next run";
        EXPECT_TRUE(live->second == content || live->second == old.at(name))
            << name << " is neither old nor new";
      }
    } else {
      EXPECT_EQ(Run(arguments).exitCode, 0);
      EXPECT_EQ(SignatureSnapshot(signatures), fresh);
    }
    EXPECT_FALSE(HasWorkEntries(signatures));
  }
  EXPECT_TRUE(completed) << "no run completed";
}

}  // namespace

// A rules file through the Windows services: the conditions read over wldap32 (the
// groups' search included), the record in pennrove's own registry key, and the removal
// once the section applies no more, the user's own signature left alone.
TEST_F(Win32UpdateRunTest, RulesDeployWhatAppliesAndRemoveWhatNoLongerDoes) {
  const std::string appData = AppData();
  ASSERT_FALSE(appData.empty());
  const std::string address = TestDirectory().Address();
  ScopedRegistryKey own(HKEY_CURRENT_USER, "Software\\Tamsworth\\Pennrove");  // removed afterwards
  WriteFile(sigs_.sub("quality\\quality.htm"), "<p>%department%</p>\n");
  WriteFile(sigs_.sub("sales\\sales.htm"), "<p>%department%</p>\n");
  WriteFile(Signature("mine.htm"), "my own");
  const std::string rules = sigs_.sub("rules.ini");
  const auto write = [&](const std::string& department) {
    WriteFile(rules, "[Quality]\r\nPath=quality\r\nAttribute=department=" + department +
                         "\r\nNew=yes\r\nReply=yes\r\n\r\n[Sales]\r\nPath=sales\r\nGroup=Sales Team\r\n");
  };
  write("QUALITY");
  const ProgramResult first = Run({"/RULES:" + rules, "/DOMAIN:" + address});
  EXPECT_EQ(first.exitCode, 0);
  EXPECT_EQ(first.lines,
            WithBanner({"Using Outlook 16", "Connecting to " + address, "Current user is " + CurrentUser(),
                        "Template Quality applies",
                        "Creating signature files in " + appData + "\\microsoft\\signatures\\quality",
                        "ReWriting quality.htm", "Making quality.txt from quality.htm",
                        "Account 00000001 in profile OUTLOOK: quality for new messages",
                        "Account 00000001 in profile OUTLOOK: quality for replies and forwards",
                        "Signature Applied"}));
  EXPECT_EQ(ReadFile(Signature("quality.htm")), "<p>Quality</p>\r\n");
  const RegistryValue name = Binary("q\0u\0a\0l\0i\0t\0y\0\0\0"s);
  EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, kProfileAccount, "New Signature"), name);
  EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, "Software\\Tamsworth\\Pennrove", "Rules Signatures"),
            Text("quality*"));

  write("Sales");
  const ProgramResult second = Run({"/RULES:" + rules, "/DOMAIN:" + address});
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(
      second.lines,
      WithBanner({"Using Outlook 16", "Connecting to " + address, "Current user is " + CurrentUser(),
                  "WARNING: No signature applies to " + CurrentUser(), "Removing quality", "Removing files",
                  "Signature Removed", "Outlook left running: no setting changed", "Signatures deployed"}));
  EXPECT_FALSE(std::filesystem::exists(Signature("quality.htm")));
  EXPECT_EQ(ReadFile(Signature("mine.htm")), "my own");
  EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, kProfileAccount, "New Signature"), std::nullopt);
  EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, "Software\\Tamsworth\\Pennrove", "Rules Signatures"), Text(""));
}

namespace {

// A local date `days` from today, as a rules file writes it.
std::string Day(int days) {
  const std::time_t then = std::time(nullptr) + static_cast<std::time_t>(days) * 24 * 60 * 60;
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", std::localtime(&then));
  return text;
}

}  // namespace

// A banner for a time, from a fragment folder whose name holds letters outside ASCII and
// outside the ANSI code page: while its window lasts it goes into the default and a
// second signature in each form (the second's plain text made from its page), with its
// picture in each companion folder; a logon inside the window rewrites nothing, and
// after it the banner and its picture go.
TEST_F(Win32UpdateRunTest, AnInsertGoesIntoEachSignatureThatNamesItForItsWindow) {
  ASSERT_EQ(GetACP(), 1252u) << "the expected plain text is saved for the Western code page";
  const std::string address = TestDirectory().Address();
  ScopedRegistryKey own(HKEY_CURRENT_USER, "Software\\Tamsworth\\Pennrove");  // removed afterwards
  const std::string lodz =
      "\xC5\x81\xC3\xB3"
      "d\xC5\xBA";  // Łódź
  const std::string lodzPage = "&#321;&#243;d&#378;";
  const std::string lodzRich = "\\u321?\\u243?d\\u378?";
  const std::string netlogon = sigs_.sub("netlogon");
  WriteFile(netlogon + "\\quality\\quality.htm", "<p>quality</p>\n<div>%?banner%</div>\n");
  WriteFile(netlogon + "\\quality\\quality.rtf", "{\\rtf1\n\\pard quality\\par\n%?banner%\\par\n}\n");
  WriteFile(netlogon + "\\quality\\quality.txt", "quality\n%?banner%\n");
  WriteFile(netlogon + "\\brand\\brand.htm", "<p>brand</p>\n%banner%\n");
  WriteFile(netlogon + "\\brand\\brand.rtf", "{\\rtf1\n\\pard brand\\par\n%banner%\\par\n}\n");
  const std::string name = "Wiosna-" + lodz;
  const std::string fragment = netlogon + "\\banners\\" + name;
  WriteFile(platform::FileSystemPath(fragment + "\\" + name + ".htm"), "<html><body>\n<p><img src=\"" + name +
                                                                           "_files/sale.png\">" + lodz +
                                                                           ": %department%</p>\n"
                                                                           "</body></html>\n");
  WriteFile(platform::FileSystemPath(fragment + "\\" + name + ".rtf"),
            "{\\rtf1{\\fonttbl{\\f0 Arial;}}\n\\b " + lodzRich + " %department%\n}\n");
  WriteFile(platform::FileSystemPath(fragment + "\\" + name + ".txt"), lodz + ": %department%\n");
  WriteFile(platform::FileSystemPath(fragment + "\\" + name + "_files\\sale.png"), "picture");
  const std::string rules = netlogon + "\\rules.ini";
  const auto write = [&](const std::string& from, const std::string& until) {
    WriteFile(rules, "[Spring]\r\nInsert=banner\r\nPath=banners\\" + name + "\r\nFrom=" + from +
                         "\r\nUntil=" + until +
                         "\r\n\r\n[Quality]\r\nPath=quality\r\nNew=yes\r\n\r\n[Brand]\r\nPath=brand\r\n");
  };
  const auto picture = [&](const std::string& signature) {
    return platform::FileSystemPath(home_.SignatureFolder() + signature + "_files\\banner\\" + name +
                                    "_files\\sale.png");
  };
  const auto utf16 = [](const std::string& text) { return "\xFF\xFE" + Utf16Bytes(text); };

  write(Day(-1), Day(1));
  const ProgramResult during = Run({"/RULES:" + rules, "/DOMAIN:" + address});
  ASSERT_EQ(during.exitCode, 0) << testing::PrintToString(during.lines);
  ASSERT_GE(during.lines.size(), 9u);
  EXPECT_EQ(std::vector<std::string>(during.lines.begin() + 6, during.lines.begin() + 9),
            (std::vector<std::string>{"Insert Spring applies", "Template Quality applies",
                                      "Template Brand applies"}));
  const std::string quality = "<img src=\"quality_files/banner/Wiosna-" + lodzPage + "_files/sale.png\">";
  EXPECT_EQ(ReadFile(Signature("quality.htm")),
            "<p>quality</p>\r\n<div><p>" + quality + lodzPage + ": Quality</p></div>\r\n");
  EXPECT_EQ(ReadFile(Signature("quality.rtf")),
            "{\\rtf1\r\n\\pard quality\\par\r\n{\\b " + lodzRich + " Quality}\\par\r\n}\r\n");
  // Ł has no form in the Western code page: the plain text is saved as UTF-16.
  EXPECT_EQ(ReadFile(Signature("quality.txt")), utf16("quality\r\n" + lodz + ": Quality\r\n"));
  EXPECT_EQ(ReadFile(picture("quality")), "picture");
  const std::string brand = "<img src=\"brand_files/banner/Wiosna-" + lodzPage + "_files/sale.png\">";
  EXPECT_EQ(ReadFile(Signature("brand.htm")), "<p>brand</p>\r\n<p>" + brand + lodzPage + ": Quality</p>\r\n");
  EXPECT_EQ(ReadFile(Signature("brand.rtf")),
            "{\\rtf1\r\n\\pard brand\\par\r\n{\\b " + lodzRich + " Quality}\\par\r\n}\r\n");
  EXPECT_EQ(ReadFile(Signature("brand.txt")), utf16("brand\r\n" + lodz + ": Quality\r\n"));
  EXPECT_EQ(ReadFile(picture("brand")), "picture");

  // Another logon in the window leaves every file as it is.
  const auto stamp = std::filesystem::last_write_time(Signature("quality.htm"));
  const ProgramResult again = Run({"/RULES:" + rules, "/DOMAIN:" + address});
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_EQ(std::count(again.lines.begin(), again.lines.end(), "Signature unchanged"), 2)
      << testing::PrintToString(again.lines);
  EXPECT_EQ(std::filesystem::last_write_time(Signature("quality.htm")), stamp);

  // A preview names the fragment's folder as the pipe carries it; a day after the
  // window, nothing.
  const ProgramResult inside = Run({"/RULES:" + rules, "/DOMAIN:" + address, "/PREVIEW:" + sigs_.sub("now")});
  EXPECT_NE(std::find(inside.lines.begin(), inside.lines.end(),
                      Piped("%banner% = " + fragment + "  (from section [Spring])")),
            inside.lines.end())
      << testing::PrintToString(inside.lines);
  const ProgramResult later = Run({"/RULES:" + rules, "/DOMAIN:" + address, "/PREVIEW:" + sigs_.sub("later"),
                                   "/DATE:" + Day(30) + " 12:00"});
  EXPECT_NE(std::find(later.lines.begin(), later.lines.end(), "%banner% =   (from empty)"), later.lines.end())
      << testing::PrintToString(later.lines);
  EXPECT_EQ(ReadFile(sigs_.sub("later\\quality\\quality.txt")), "quality\r\n");

  write(Day(-10), Day(-1));
  const ProgramResult after = Run({"/RULES:" + rules, "/DOMAIN:" + address});
  EXPECT_EQ(after.exitCode, 0) << testing::PrintToString(after.lines);
  EXPECT_EQ(ReadFile(Signature("quality.htm")), "<p>quality</p>\r\n");
  EXPECT_EQ(ReadFile(Signature("quality.rtf")), "{\\rtf1\r\n\\pard quality\\par\r\n}\r\n");
  EXPECT_EQ(ReadFile(Signature("quality.txt")), "quality\r\n");
  EXPECT_EQ(ReadFile(Signature("brand.txt")), "brand\r\n");
  for (const char* signature : {"quality", "brand"}) {
    EXPECT_FALSE(std::filesystem::exists(Signature(signature + "_files\\banner"s))) << signature;
  }
}

namespace {

constexpr const char* kPolicyKey = "Software\\Policies\\Tamsworth\\Pennrove";

// Sets a policy value as an administrator's script would, with reg.exe.
void RegAdd(const std::string& root, const std::string& name, const std::string& type,
            const std::string& data) {
  const ProgramResult added =
      RunProgram("C:\\windows\\system32\\reg.exe",
                 {"add", root + "\\" + kPolicyKey, "/v", name, "/t", type, "/d", data, "/f"});
  ASSERT_EQ(added.exitCode, 0) << name << ": " << testing::PrintToString(added.lines);
}

}  // namespace

// Group Policy's values stand in for the switches: machine policy before user policy,
// the command line before both. A preview names each setting's source, a value of the
// wrong type or an unknown name is a warning, and a run without switches takes them.
TEST_F(Win32UpdateRunTest, PolicyValuesDriveARunWithoutSwitches) {
  const std::string address = TestDirectory().Address();
  const std::string acme = MakeTemplate("templates");
  ScopedRegistryKey machine(HKEY_LOCAL_MACHINE, kPolicyKey);  // removed afterwards
  ScopedRegistryKey user(HKEY_CURRENT_USER, kPolicyKey);
  RegAdd("HKLM", "PATH", "REG_SZ", acme);
  RegAdd("HKLM", "DOMAIN", "REG_SZ", address);
  RegAdd("HKCU", "PATH", "REG_SZ", sigs_.sub("elsewhere"));
  RegAdd("HKCU", "APPLY", "REG_DWORD", "1");
  RegAdd("HKCU", "FORCE", "REG_SZ", "1");
  RegAdd("HKCU", "NOCLOSES", "REG_DWORD", "1");
  const std::string userKey = "HKEY_CURRENT_USER\\" + std::string(kPolicyKey);
  const std::vector<std::string> warnings = {
      "WARNING: Policy value FORCE in " + userKey + " is ignored: it must be 0 or 1",
      "WARNING: Unknown policy value NOCLOSES in " + userKey + " is ignored"};

  const std::string preview = sigs_.sub("preview");
  const ProgramResult previewed = Run({"/PREVIEW:" + preview, "/PROFILE:OUTLOOK"});
  EXPECT_EQ(previewed.exitCode, 0) << testing::PrintToString(previewed.lines);
  std::vector<std::string> expected = warnings;
  expected.insert(
      expected.end(),
      {"/PATH:" + acme + "  (from machine policy)", "/DOMAIN:" + address + "  (from machine policy)",
       "/PROFILE:OUTLOOK  (from command line)", "/APPLY  (from user policy)", "Using Outlook 16"});
  ASSERT_GT(previewed.lines.size(), 3 + expected.size());
  EXPECT_EQ(
      std::vector<std::string>(previewed.lines.begin() + 3, previewed.lines.begin() + 3 + expected.size()),
      expected);
  EXPECT_EQ(previewed.lines.back(), "Preview written to " + preview);

  const ProgramResult run = Run({});
  EXPECT_EQ(run.exitCode, 0) << testing::PrintToString(run.lines);
  expected = warnings;
  expected.insert(expected.end(), {"Using Outlook 16", "Connecting to " + address});
  ASSERT_GT(run.lines.size(), 3 + expected.size());
  EXPECT_EQ(std::vector<std::string>(run.lines.begin() + 3, run.lines.begin() + 3 + expected.size()),
            expected);
  EXPECT_EQ(run.lines.back(), "Signature Applied");
  EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, kProfileAccount, "New Signature"), Binary("a\0c\0m\0e\0\0\0"s));
}

// A machine without any mail client (a kiosk): the first logon warns of the missing
// Outlook and its missing profile and records the machine, by its computer name, in
// pennrove's own key; the next logon is quiet; a registry that roams in from another
// machine where it was said warns here again.
TEST(Win32KioskRun, AMissingOutlookIsSaidOncePerUserAndMachine) {
  const ProgramHome home;
  const TempDir sigs;
  const std::string acme = sigs.sub("acme");
  WriteFile(acme + "\\acme.htm", "<p>%title%</p>\n");
  char name[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof name;
  ASSERT_TRUE(GetComputerNameA(name, &size));
  const std::string computer(name, size);
  const std::string own = "Software\\Tamsworth\\Pennrove";
  const std::vector<std::string> warnings = {"WARNING: Outlook is not installed",
                                             "WARNING: No Outlook profile OUTLOOK"};
  const auto run = [&] {
    const ProgramResult result =
        RunProgram(PENNROVE_EXE, {"/PATH:" + acme, "/APPLY", "/DOMAIN:" + TestDirectory().Address()},
                   home.Environment());
    EXPECT_EQ(result.exitCode, 0) << testing::PrintToString(result.lines);
    std::vector<std::string> heard;
    for (const std::string& warning : warnings) {
      if (std::find(result.lines.begin(), result.lines.end(), warning) != result.lines.end())
        heard.push_back(warning);
    }
    return heard;
  };
  EXPECT_EQ(run(), warnings);
  EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, own, "Machines Without Mail Client"), Text(computer + "*"));
  EXPECT_EQ(run(), std::vector<std::string>());

  ScopedRegistryKey roamed(HKEY_CURRENT_USER, own);
  roamed.SetString("Machines Without Mail Client", "KIOSK-7*");
  EXPECT_EQ(run(), warnings);
  EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, own, "Machines Without Mail Client"),
            Text("KIOSK-7*" + computer + "*"));
  EXPECT_EQ(run(), std::vector<std::string>());
}

// pennrovew.exe, for scheduled tasks, writes nothing where a console would show it; its
// lines, each after its time, reach the file /LOG names, and its exit status is that of
// pennrove.exe.
TEST(Win32WindowlessRun, WritesItsLinesOnlyToTheLog) {
  const ProgramHome home;
  const TempDir dir;
  const std::string log = dir.sub("run.log");
  const std::string missing = dir.sub("acme");
  const ProgramResult result =
      RunProgram(PENNROVEW_EXE, {"/PATH:" + missing, "/LOG:" + log}, home.Environment());
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.lines, std::vector<std::string>());
  const ProgramResult console = RunProgram(PENNROVE_EXE, {"/PATH:" + missing}, home.Environment());
  ASSERT_EQ(console.exitCode, 1);
  std::vector<std::string> logged;
  std::istringstream text(ReadFile(log));
  for (std::string line; std::getline(text, line);) {
    ASSERT_GE(line.size(), 20u) << line;
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(line[0])) && line[4] == '-' && line[19] == ' ')
        << line;
    logged.push_back(line.substr(20));
  }
  EXPECT_EQ(logged, console.lines);
}
