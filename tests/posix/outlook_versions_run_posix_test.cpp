// Whole runs of the built program on a registry store laid out as Outlook 2016 to
// Microsoft 365 leave it: the default profile, the account values in text form, the
// roaming-signatures switch, the localized signature folder and the new Outlook.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/registry.h"
#include "support/posix/data_home.h"
#include "support/posix/run_program_posix.h"
#include "support/run_program.h"
#include "support/slapd_server.h"

namespace {

const std::string kOffice = "\\Software\\Microsoft\\Office\\16.0";
const std::string kAccounts = "\\9375CFF0413111d3B88A00104B2A6676\\";
const std::string kWork =
    kOffice + "\\Outlook\\Profiles\\Work" + kAccounts + "0a0d020000000000c000000000000046";
const std::string kOther = kOffice + "\\Outlook\\Profiles\\OUTLOOK" + kAccounts + "00000001";

// Outlook 16 in German with the profile "Work" as its default and a second profile
// "OUTLOOK"; `extra` adds to the current user's store.
std::string UserStore(const std::string& signatures, const std::string& extra = {}) {
  const std::string key = "\n[HKEY_CURRENT_USER";
  return "Windows Registry Editor Version 5.00\n" + key + kOffice + "\\Common\\General]\n" + signatures +
         "\n" + key + kOffice + "\\Outlook]\n\"DefaultProfile\"=\"Work\"\n" + key + kWork +
         "]\n\"Account Name\"=\"jdoe@corp.example\"\n" + key + kOther +
         "]\n\"Account Name\"=\"private@example.org\"\n" + extra;
}

class OutlookVersionsRun : public testing::Test {
 protected:
  OutlookVersionsRun() {
    WriteFile(home_.RegistryFile("HKEY_CLASSES_ROOT"),
              "Windows Registry Editor Version 5.00\n\n[HKEY_CLASSES_ROOT\\Outlook.Application\\CurVer]\n"
              "@=\"Outlook.Application.16\"\n");
    WriteFile(templateDir_ / "acme.htm", "<p>%displayName%</p>\n");
    WriteFile(templateDir_ / "acme.txt", "%displayName%\n");
  }

  ProgramResult Run(std::vector<std::string> arguments) {
    return RunProgram(PENNROVE_EXE, arguments,
                      {{"HOME", home_.home().string()}, {"XDG_DATA_HOME", home_.data().string()}});
  }
  ProgramResult Update(std::vector<std::string> arguments) {
    arguments.push_back("/PATH:" + templateDir_.string());
    arguments.push_back("/DOMAIN:" + TestDirectory().Address());
    return Run(arguments);
  }
  void SetUserStore(const std::string& text) const {
    WriteFile(home_.RegistryFile("HKEY_CURRENT_USER"), text);
  }

  std::string Folder(const std::string& name) const {
    return (home_.data() / "microsoft" / name).string() + "/";
  }

  // "type:data" of a value, or "-" when the key or the value is missing.
  static std::string Value(const std::string& key, const std::string& name) {
    const auto open = platform::OpenUserRegistry()->Open(platform::RegistryRoot::CurrentUser, key);
    if (!open) return "-";
    switch (open->ValueType(name)) {
      case platform::RegistryValueType::Text:
        return "text:" + open->ReadString(name);
      case platform::RegistryValueType::Integer:
        return "integer:" + std::to_string(open->ReadInteger(name));
      case platform::RegistryValueType::None:
        return "-";
      default:
        return "other";
    }
  }

  DataHome home_;
  std::filesystem::path templateDir_ = home_.home() / "templates" / "acme";
};

TEST_F(OutlookVersionsRun, UpdateExtractRemoveInTheLocalizedFolderOfTheDefaultProfile) {
  SetUserStore(UserStore("\"Signatures\"=\"Signaturen\""));
  const ProgramResult update = Update({"/APPLY", "/REPLY", "/VALUE-displayName:Jo Doe"});
  EXPECT_EQ(update.exitCode, 0);
  ASSERT_GE(update.lines.size(), 8u);
  EXPECT_EQ(update.lines[3], "Using Outlook 16");
  EXPECT_EQ(update.lines[6], "Creating signature files in " + Folder("Signaturen") + "acme");
  EXPECT_EQ(update.lines.back(), "Signature Applied");
  EXPECT_EQ(ReadFile(Folder("Signaturen") + "acme.txt"), "Jo Doe\r\n");
  EXPECT_FALSE(std::filesystem::exists(Folder("signatures")));

  EXPECT_EQ(Value(kWork, "New Signature"), "text:acme");
  EXPECT_EQ(Value(kWork, "Reply-Forward Signature"), "text:acme");
  EXPECT_EQ(Value(kOther, "New Signature"), "-") << "not the default profile";
  EXPECT_EQ(Value(kOffice + "\\Outlook\\Setup", "DisableRoamingSignaturesTemporaryToggle"), "integer:1");

  const std::string out = (home_.home() / "out" / "acme").string();
  const ProgramResult extract = Run({"/EXTRACT:acme", "/PATH:" + out});
  EXPECT_EQ(extract.exitCode, 0);
  EXPECT_EQ(extract.lines.back(), "Signature Extracted");
  EXPECT_EQ(ReadFile(out + "/acme.txt"), "Jo Doe\r\n");

  const ProgramResult remove = Run({"/DELETE:acme"});
  EXPECT_EQ(remove.exitCode, 0);
  EXPECT_EQ(remove.lines.back(), "Signature Removed");
  EXPECT_FALSE(std::filesystem::exists(Folder("Signaturen") + "acme.txt"));
  EXPECT_EQ(Value(kWork, "New Signature"), "-");
  EXPECT_EQ(Value(kWork, "Reply-Forward Signature"), "-");
}

TEST_F(OutlookVersionsRun, ProfileSwitchWinsOverTheDefaultProfile) {
  SetUserStore(UserStore(""));
  ASSERT_EQ(Update({"/APPLY", "/PROFILE:outlook", "/VALUE-displayName:X"}).exitCode, 0);
  EXPECT_EQ(Value(kOther, "New Signature"), "text:acme");
  EXPECT_EQ(Value(kWork, "New Signature"), "-");
}

// After "Applying Signature to Outlook", one line per account given the signature, or
// a warning that says why none was. The runs follow one another: the files are deployed
// by the first, so a profile whose accounts take nothing leaves nothing changed.
TEST_F(OutlookVersionsRun, ApplyNamesEachAccountOrWhyThereIsNone) {
  SetUserStore(UserStore("", "\n[HKEY_CURRENT_USER" + kOffice + "\\Outlook\\Profiles\\Empty]\n"));
  struct Case {
    std::string profile;
    std::string line;
    std::string last;
  };
  const std::vector<Case> cases = {
      {"", "Account jdoe@corp.example in profile Work", "Signature Applied"},
      {"/PROFILE:outlook", "Account private@example.org in profile outlook", "Signature Applied"},
      {"/PROFILE:Empty", "WARNING: No mail account in profile Empty", "Nothing changed"},
      {"/PROFILE:Typo", "WARNING: No Outlook profile Typo", "Nothing changed"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"/APPLY", "/VALUE-displayName:X"};
    if (!c.profile.empty()) arguments.push_back(c.profile);
    const ProgramResult update = Update(arguments);
    EXPECT_EQ(update.exitCode, 0) << c.profile;
    ASSERT_GE(update.lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(update.lines.end() - 3, update.lines.end()),
              (std::vector<std::string>{"Applying Signature to Outlook", c.line, c.last}))
        << c.profile;
  }
}

// A preview names the text values and the roaming switch a real run would write, and
// makes neither.
TEST_F(OutlookVersionsRun, PreviewNamesTheTextValuesAndTheRoamingSwitchItWouldMake) {
  SetUserStore(UserStore(""));
  const std::string preview = (home_.home() / "preview").string();
  const ProgramResult result = Update({"/APPLY", "/REPLY", "/VALUE-displayName:X", "/PREVIEW:" + preview});
  EXPECT_EQ(result.exitCode, 0);
  const std::string setup = kOffice + "\\Outlook\\Setup";
  ASSERT_GE(result.lines.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(result.lines.end() - 5, result.lines.end()),
            (std::vector<std::string>{
                "HKEY_CURRENT_USER" + kWork + " \"New Signature\" = \"acme\"  (new)",
                "HKEY_CURRENT_USER" + kWork + " \"Reply-Forward Signature\" = \"acme\"  (new)",
                "HKEY_CURRENT_USER" + setup +
                    " \"DisableRoamingSignaturesTemporaryToggle\" = dword:00000001  (new)",
                "%displayName% = X  (from /VALUE-)", "Preview written to " + preview}));
  EXPECT_EQ(ReadFile(preview + "/acme/acme.txt"), "X\r\n");
  EXPECT_EQ(Value(kWork, "New Signature"), "-");
  EXPECT_EQ(Value(setup, "DisableRoamingSignaturesTemporaryToggle"), "-");
}

TEST_F(OutlookVersionsRun, UnsafeFolderNamesAreIgnored) {
  for (const char* value : {"\"..\"", "\"a\\\\b\"", "\"\"", "\"../Signaturen\"", "\".\""}) {
    SetUserStore(UserStore(std::string("\"Signatures\"=") + value));
    std::filesystem::remove_all(Folder("signatures"));  // so that each run deploys anew
    const ProgramResult update = Update({"/VALUE-displayName:X"});
    EXPECT_EQ(update.exitCode, 0) << value;
    ASSERT_GE(update.lines.size(), 7u) << value;
    EXPECT_EQ(update.lines[6], "Creating signature files in " + Folder("signatures") + "acme") << value;
    EXPECT_EQ(ReadFile(Folder("signatures") + "acme.txt"), "X\r\n") << value;
  }
}

// A registry folder that a file stands in for is no missing store: every mode stops
// before its first step with the reason, and touches nothing.
TEST_F(OutlookVersionsRun, RegistryFolderThatIsAFileEndsEveryModeWithNothingTouched) {
  const std::filesystem::path folder = home_.RegistryFile("HKEY_CURRENT_USER").parent_path();
  std::filesystem::remove_all(folder);
  WriteFile(folder, "not a folder");
  const std::string out = (home_.home() / "out").string();
  const std::vector<std::vector<std::string>> runs = {
      {"/PATH:" + templateDir_.string(), "/DOMAIN:" + TestDirectory().Address(), "/APPLY"},
      {"/DELETE:acme"},
      {"/EXTRACT:acme", "/PATH:" + out},
  };
  for (const auto& arguments : runs) {
    const ProgramResult result = Run(arguments);
    EXPECT_EQ(result.exitCode, 1) << arguments[0];
    EXPECT_EQ(result.lines.back(), "ERROR: Cannot read the registry file " +
                                       (folder / "HKEY_CLASSES_ROOT.reg").string() + ": Not a directory")
        << arguments[0];
    EXPECT_EQ(result.lines.size(), 4u) << "nothing follows the banner but the failure";
    EXPECT_EQ(ReadFile(folder), "not a folder");
    EXPECT_FALSE(std::filesystem::exists(home_.data() / "microsoft"));
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

// The store is saved once, at the end of the registry work; when that save fails (the
// disk is full) the run ends with the reason, and the store is as it was.
TEST_F(OutlookVersionsRun, StoreThatCannotBeSavedEndsTheRunWithTheReason) {
  std::string padding;
  for (int i = 0; i < 2000; ++i) {
    padding += "\n[HKEY_CURRENT_USER\\Software\\Vendor\\Product" + std::to_string(i) +
               "]\n\"Path\"=\"C:\\\\Program Files\\\\Product\"\n";
  }
  SetUserStore(UserStore("", padding));
  const std::string before = ReadFile(home_.RegistryFile("HKEY_CURRENT_USER"));
  ASSERT_GT(before.size(), 100u * 1024);
  const ProgramResult result = RunPreparedProgram(
      PENNROVE_EXE, {"/PATH:" + templateDir_.string(), "/DOMAIN:" + TestDirectory().Address(), "/APPLY"},
      {{"HOME", home_.home().string()}, {"XDG_DATA_HOME", home_.data().string()}}, [] {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
      });
  EXPECT_EQ(result.exitCode, 1);
  ASSERT_FALSE(result.lines.empty());
  EXPECT_EQ(result.lines.back().rfind("ERROR: Cannot write the registry file " +
                                          home_.RegistryFile("HKEY_CURRENT_USER").string() + ": ",
                                      0),
            0u)
      << result.lines.back();
  EXPECT_EQ(std::count_if(result.lines.begin(), result.lines.end(),
                          [](const std::string& line) { return line.starts_with("ERROR: "); }),
            1)
      << "a failed save is said once";
  EXPECT_EQ(ReadFile(home_.RegistryFile("HKEY_CURRENT_USER")), before);
  EXPECT_EQ(std::distance(
                std::filesystem::directory_iterator(home_.RegistryFile("HKEY_CURRENT_USER").parent_path()),
                std::filesystem::directory_iterator()),
            2)
      << "the two store files, no temporary one";
}

TEST_F(OutlookVersionsRun, NewOutlookIsWarnedAboutInEveryMode) {
  SetUserStore(UserStore(
      "", "\n[HKEY_CURRENT_USER" + kOffice + "\\Outlook\\Preferences]\n\"UseNewOutlook\"=dword:00000001\n"));
  const std::vector<std::vector<std::string>> runs = {{"/DELETE:acme"}, {"/EXTRACT:acme"}};
  for (const auto& arguments : runs) {
    const ProgramResult result = Run(arguments);
    ASSERT_GE(result.lines.size(), 5u);
    EXPECT_EQ(
        std::vector<std::string>(result.lines.begin() + 3, result.lines.begin() + 5),
        (std::vector<std::string>{
            "Using Outlook 16",
            "WARNING: The new Outlook does not read signature files: deploy the Outlook add-in for it"}))
        << arguments[0];
  }
  const ProgramResult update = Update({"/VALUE-displayName:X"});
  EXPECT_EQ(update.exitCode, 0) << "a warning changes no exit status";
  ASSERT_GE(update.lines.size(), 5u);
  EXPECT_EQ(update.lines[4],
            "WARNING: The new Outlook does not read signature files: deploy the Outlook add-in for it");
  EXPECT_EQ(update.lines.back(), "Signatures deployed");
}

}  // namespace
