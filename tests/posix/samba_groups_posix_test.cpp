// Rules runs against a real Active Directory domain controller, Samba's, which
// tests/tools/samba_dc.py provisions and starts in a network namespace of its own and
// runs these tests beside (the entry "pennrove_tests_samba"): nested groups, primary
// groups, the groups a preview finds missing, and how many searches the server gets.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/posix/data_home.h"
#include "support/posix/samba_domain.h"

namespace {

class SambaGroups : public testing::Test {
 protected:
  SambaGroups() {
    WriteFile(
        home_.RegistryFile("HKEY_CLASSES_ROOT"),
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CLASSES_ROOT\\Outlook.Application\\CurVer]\r\n"
        "@=\"Outlook.Application.16\"\r\n");
    WriteFile(
        home_.RegistryFile("HKEY_CURRENT_USER"),
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Microsoft\\Office\\16.0"
        "\\Outlook]\r\n\"DefaultProfile\"=\"Outlook\"\r\n");
  }

  void WriteRules(const std::string& text) {
    WriteFile(rules_, text);
    for (const char* name : {"sales", "europe", "staff", "everyone", "news", "outside"}) {
      WriteFile(rules_.parent_path() / name / (std::string(name) + ".htm"),
                std::string("<p>") + name + "</p>\n");
    }
  }

  ProgramResult Run(const std::string& login, std::vector<std::string> arguments) {
    arguments.push_back("/RULES:" + rules_.string());
    return RunAsDomainUser(login, home_.home(), home_.data(), arguments);
  }

  static std::vector<std::string> Starting(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
      if (line.starts_with(prefix)) found.push_back(line);
    }
    return found;
  }

  DataHome home_;
  std::filesystem::path rules_ = home_.home() / "netlogon" / "rules.ini";
};

// anna is in Berlin Sales, in Europe Sales, in Sales Team; her primary group is Domain
// Users, and Newsletter (a distribution group) holds her directly. pete's primary group
// is Staff, and Domain Users does not hold him. The server gets the root entry's
// reading, the entry's search and two more searches, none by the in-chain rule.
TEST_F(SambaGroups, NestedAndPrimaryGroupsCountWithTwoSearchesForTheGroups) {
  WriteRules(
      "[Sales]\nPath=sales\nGroup=Sales Team\n"
      "[Europe]\nPath=europe\nGroup=cn=europe sales, cn=users, dc=corp, dc=example\n"
      "[Staff]\nPath=staff\nGroup=Staff\n"
      "[Everyone]\nPath=everyone\nGroup=Domain Users\n"
      "[News]\nPath=news\nGroup=newsletter\n"
      "[Outside]\nPath=outside\nNotGroup=Berlin Sales\n");
  const std::map<std::string, std::vector<std::string>> cases = {
      {"anna",
       {"Template Sales applies", "Template Europe applies", "Template Everyone applies",
        "Template News applies"}},
      {"pete", {"Template Staff applies", "Template Outside applies"}},
  };
  for (const auto& [login, applying] : cases) {
    const int before = SambaSearches();
    const ProgramResult result = Run(login, {"/PREVIEW:" + (home_.home() / login).string()});
    EXPECT_EQ(result.exitCode, 0) << login << testing::PrintToString(result.lines);
    EXPECT_EQ(Starting(result.lines, "Template "), applying) << login;
    EXPECT_TRUE(Starting(result.lines, "WARNING: ").empty()) << login << ": every group is there";
    EXPECT_EQ(SambaSearches() - before, 4) << login;
  }
  EXPECT_FALSE(SambaLogHolds("1.2.840.113556.1.4.1941"));
}

// A preview names each Group and NotGroup line that names no group of the domain; a
// logon prints nothing of it, and the section does not apply.
TEST_F(SambaGroups, APreviewNamesTheGroupsTheDomainLacks) {
  WriteRules(
      "[Sales]\nPath=sales\n; a typo\nGroup=Sales Teams\n"
      "[Europe]\nPath=europe\nGroup=Europe Sales\nNotGroup=CN=Interns,CN=Users,DC=corp,DC=example\n");
  const ProgramResult preview = Run("anna", {"/PREVIEW:" + (home_.home() / "preview").string()});
  EXPECT_EQ(preview.exitCode, 0);
  const std::string file = " (rules file " + rules_.string();
  EXPECT_EQ(Starting(preview.lines, "WARNING: "),
            (std::vector<std::string>{
                "WARNING: No group Sales Teams in the directory" + file + ", section [Sales], line 4)",
                "WARNING: No group CN=Interns,CN=Users,DC=corp,DC=example in the directory" + file +
                    ", section [Europe], line 8)"}));
  EXPECT_EQ(Starting(preview.lines, "Template "), (std::vector<std::string>{"Template Europe applies"}));

  const ProgramResult logon = Run("anna", {});
  EXPECT_EQ(logon.exitCode, 0) << testing::PrintToString(logon.lines);
  EXPECT_TRUE(Starting(logon.lines, "WARNING: ").empty());
  EXPECT_EQ(Starting(logon.lines, "Template "), (std::vector<std::string>{"Template Europe applies"}));
}

}  // namespace
