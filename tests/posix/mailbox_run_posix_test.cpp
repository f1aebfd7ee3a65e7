// Whole runs against the test directory server with the values of other entries: the
// user's manager, the mailbox of each mail account and that mailbox's manager, each
// read once however many placeholders name it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/account.h"
#include "platform/registry.h"
#include "support/posix/data_home.h"
#include "support/run_program.h"
#include "support/slapd_server.h"

namespace {

const std::string kOffice = "\\Software\\Microsoft\\Office\\16.0";
const std::string kAccounts = kOffice + "\\Outlook\\Profiles\\Outlook\\9375CFF0413111d3B88A00104B2A6676\\";

// Every file below `folder`, with its bytes (a folder as "<folder>").
std::map<std::string, std::string> Files(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  if (!std::filesystem::exists(folder)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    files[std::filesystem::relative(entry.path(), folder).string()] =
        entry.is_regular_file() ? ReadFile(entry.path()) : "<folder>";
  }
  return files;
}

// Outlook 16 with a profile of the given accounts (key number, "Account Name"), a
// defaults file beside a copy of the program, and the templates the test writes.
class MailboxRun : public testing::Test {
 protected:
  void Profile(const std::vector<std::pair<std::string, std::string>>& accounts) {
    WriteFile(home_.RegistryFile("HKEY_CLASSES_ROOT"),
              "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CLASSES_ROOT\\Outlook.Application\\CurVer]\r\n"
              "@=\"Outlook.Application.16\"\r\n");
    std::string user = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER" + kOffice +
                       "\\Outlook]\r\n\"DefaultProfile\"=\"Outlook\"\r\n";
    for (const auto& [key, name] : accounts)
      user += "\r\n[HKEY_CURRENT_USER" + kAccounts + key + "]\r\n\"Account Name\"=\"" + name + "\"\r\n";
    WriteFile(home_.RegistryFile("HKEY_CURRENT_USER"), user);
  }

  ProgramResult Run(std::vector<std::string> arguments) {
    arguments.push_back("/DOMAIN:" + TestDirectory().Address());
    return RunProgram((bin_ / "pennrove").string(), arguments,
                      {{"HOME", home_.home().string()}, {"XDG_DATA_HOME", home_.data().string()}});
  }

  // The text value, or "-" when the key or the value is missing.
  static std::string Value(const std::string& key, const std::string& name) {
    const auto open = platform::OpenUserRegistry()->Open(platform::RegistryRoot::CurrentUser, key);
    if (!open || !open->ValueExists(name)) return "-";
    return open->ReadString(name);
  }

  static std::vector<std::string> Starting(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : lines)
      if (line.starts_with(prefix)) found.push_back(line);
    return found;
  }

  MailboxRun() {
    std::filesystem::create_directories(bin_);
    std::filesystem::copy_file(PENNROVE_EXE, bin_ / "pennrove");
    WriteFile(bin_ / "Pennrove.ini", "[DefaultValues]\nmanager.mobile=+1 555 0999\nmobile=+1 555 0998\n");
  }

  DataHome home_;
  std::filesystem::path bin_ = home_.home() / "bin";
  std::filesystem::path templates_ = home_.home() / "templates";
  std::filesystem::path signatures_ = home_.data() / "microsoft" / "signatures";
};

// The manager's values come from one base-scope read of the entry the user's manager
// attribute names, and take a /VALUE- switch and the defaults file by their whole name.
TEST_F(MailboxRun, TheManagersValuesComeFromOneReadOfTheManagersEntry) {
  Profile({{"00000001", "current.user@corp.example"}});
  WriteFile(templates_ / "acme" / "acme.htm",
            "<p>%displayName% for %manager.displayName%, %manager.title%, %Manager.DisplayName%</p>\n");
  WriteFile(templates_ / "acme" / "acme.txt", "%manager.telephoneNumber% %manager.mobile% %mobile%\n");
  const int searches = TestDirectory().SearchCount();
  const ProgramResult result = Run({"/PATH:" + (templates_ / "acme").string(), "/VALUE-manager.title:Boss",
                                    "/PREVIEW:" + (home_.home() / "preview").string()});
  ASSERT_EQ(result.exitCode, 0) << testing::PrintToString(result.lines);
  // The root entry, the user's entry, the manager's.
  EXPECT_EQ(TestDirectory().SearchCount() - searches, 3);
  EXPECT_EQ(Starting(result.lines, "%"),
            (std::vector<std::string>{"%displayName% = Zo\xC3\xAB Current  (from directory)",
                                      "%manager.displayName% = Mona Manager  (from manager)",
                                      "%manager.title% = Boss  (from /VALUE-)",
                                      "%Manager.DisplayName% = Mona Manager  (from manager)",
                                      "%manager.telephoneNumber% = +1 555 0150  (from manager)",
                                      "%manager.mobile% = +1 555 0999  (from defaults)",
                                      "%mobile% = +1 555 0998  (from defaults)"}));
  EXPECT_EQ(ReadFile(home_.home() / "preview" / "acme" / "acme.htm"),
            "<p>Zo&#235; Current for Mona Manager, Boss, Mona Manager</p>\r\n");
  EXPECT_TRUE(Files(signatures_).empty());
}

}  // namespace
