// Whole runs of the built program with a rules file against the test directory server:
// which templates apply to whom, what one run deploys and makes each account's
// default, what a later run removes, and the faults that stop a run before it touches
// anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <ctime>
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
const std::string kCorpAccount = kAccounts + "00000002";
const std::string kBrandAccount = kAccounts + "00000003";
const std::string kMailSettings = kOffice + "\\Common\\MailSettings";

// The organisation's rules: a department's template, a second brand's, a short reply
// for everyone, and the templates that group and place conditions choose.
const std::string kRules =
    "; one logon script for the whole organisation\r\n"
    "[Quality]\r\n"
    "Path=templates/quality\r\n"
    "Attribute=department=quality   ; letter case aside\r\n"
    "Accounts=*@corp.example\r\n"
    "New=yes\r\n"
    "\r\n"
    "[Brand]\r\n"
    "Path=templates/brand\r\n"
    "Accounts=*@brand.example\r\n"
    "New=yes\r\n"
    "Reply=yes\r\n"
    "\r\n"
    "[Sales]\r\n"
    "Path=templates/sales\r\n"
    "Group=Sales Team\r\n"
    "NotGroup=Interns\r\n"
    "Accounts=*@corp.example\r\n"
    "New=yes\r\n"
    "\r\n"
    "[Europe]\r\n"
    "Path=templates/europe\r\n"
    "Under=OU=Europe,DC=corp,DC=example\r\n"
    "Group=cn=europe sales,ou=groups,dc=corp,dc=example\r\n"
    "\r\n"
    "[Short]\r\n"
    "Path=templates/short\r\n"
    "Reply=yes\r\n";

class RulesRun : public testing::Test {
 protected:
  RulesRun() {
    WriteFile(
        home_.RegistryFile("HKEY_CLASSES_ROOT"),
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CLASSES_ROOT\\Outlook.Application\\CurVer]\r\n"
        "@=\"Outlook.Application.16\"\r\n");
    WriteFile(home_.RegistryFile("HKEY_CURRENT_USER"),
              "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER" + kOffice +
                  "\\Outlook]\r\n\"DefaultProfile\"=\"Outlook\"\r\n\r\n[HKEY_CURRENT_USER" + kCorpAccount +
                  "]\r\n\"Account Name\"=\"jo@corp.example\"\r\n\r\n[HKEY_CURRENT_USER" + kBrandAccount +
                  "]\r\n\"Account Name\"=\"jo@brand.example\"\r\n\r\n[HKEY_CURRENT_USER" + kMailSettings +
                  "]\r\n\"NewSignature\"=\"old\"\r\n");
    for (const char* name : {"quality", "brand", "sales", "europe", "short"}) {
      WriteFile(rules_.parent_path() / "templates" / name / (std::string(name) + ".htm"),
                std::string("<p>") + name + " %department%</p>\n");
    }
    WriteFile(rules_, kRules);
  }

  ProgramResult Run(std::vector<std::string> arguments) {
    arguments.push_back("/DOMAIN:" + TestDirectory().Address());
    return RunProgram(PENNROVE_EXE, arguments,
                      {{"HOME", home_.home().string()}, {"XDG_DATA_HOME", home_.data().string()}});
  }

  // The lines from "Current user is" on.
  static std::vector<std::string> FromUser(const std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].starts_with("Current user is "))
        return {lines.begin() + static_cast<long>(i), lines.end()};
    }
    return lines;
  }

  // The value as text or bytes, or "-" when the key or the value is missing.
  static std::string Value(const std::string& key, const std::string& name) {
    const auto open = platform::OpenUserRegistry()->Open(platform::RegistryRoot::CurrentUser, key);
    if (!open || !open->ValueExists(name)) return "-";
    return open->ValueType(name) == platform::RegistryValueType::Text ? open->ReadString(name)
                                                                      : open->ReadBinary(name);
  }

  std::vector<std::string> Listing() const {
    std::vector<std::string> files;
    if (!std::filesystem::exists(home_.data())) return files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home_.data()))
      files.push_back(entry.path().string() + "=" + (entry.is_regular_file() ? ReadFile(entry.path()) : ""));
    return files;
  }

  DataHome home_;
  std::filesystem::path rules_ = home_.home() / "netlogon" / "rules.ini";
  std::filesystem::path signatures_ = home_.data() / "microsoft" / "signatures";
};

// Previews for people of every department: the templates that apply, in file order.
// The test server lacks tokenGroups, so a group counts only when the entry's
// memberOf names it: the current user, in "Europe Sales" inside "Sales Team", is no
// member of "Sales Team" here (against Active Directory they would be).
TEST_F(RulesRun, EachUserGetsTheTemplatesWhoseConditionsHold) {
  struct Case {
    std::string login;
    std::vector<std::string> applying;
  };
  const Case cases[] = {
      {platform::UserName(), {"Quality", "Brand", "Short"}},  // department Quality; Sales only nested
      {"sid.sales", {"Brand", "Sales", "Short"}},             // a direct member of Sales Team
      {"kim.sales", {"Brand", "Sales", "Short"}},             // a DN with parentheses
      {"ivan.intern", {"Brand", "Short"}},                    // in Sales Team and Interns: NotGroup wins
      {"eve.europe", {"Brand", "Europe", "Short"}},           // under OU=Europe and in Europe Sales
      {"sue.support", {"Brand", "Short"}},
  };
  for (const Case& test : cases) {
    const int searches = TestDirectory().SearchCount();
    const std::filesystem::path preview = home_.home() / ("preview-" + test.login);
    const ProgramResult result =
        Run({"/RULES:" + rules_.string(), "/PREVIEW:" + preview.string(), "/USER:" + test.login});
    EXPECT_EQ(result.exitCode, 0) << test.login;
    std::vector<std::string> applying;
    for (const std::string& line : result.lines) {
      if (line.starts_with("Template ")) applying.push_back(line.substr(9, line.size() - 9 - 8));
    }
    EXPECT_EQ(applying, test.applying) << test.login;
    for (const std::string& name : test.applying) {
      std::string folder = name;
      for (char& c : folder) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      EXPECT_TRUE(std::filesystem::exists(preview / folder / (folder + ".htm"))) << test.login << " " << name;
    }
    // The root entry's reading, the entry's search, and two more for the groups when
    // there is an entry: the read of the entry's tokenGroups, the named groups' search.
    EXPECT_EQ(TestDirectory().SearchCount() - searches, 4) << test.login;
  }
  // A user the directory does not hold: the conditions cannot be told, and a signature
  // from the defaults alone would blank the user's data.
  const std::filesystem::path preview = home_.home() / "preview-nobody";
  const ProgramResult nobody =
      Run({"/RULES:" + rules_.string(), "/PREVIEW:" + preview.string(), "/USER:nobody"});
  EXPECT_EQ(nobody.exitCode, 1);
  ASSERT_FALSE(nobody.lines.empty());
  EXPECT_TRUE(
      nobody.lines.back().starts_with("ERROR: No directory entry for nobody (searched sAMAccountName=nobody"))
      << nobody.lines.back();
  EXPECT_FALSE(std::filesystem::exists(preview));
  EXPECT_FALSE(std::filesystem::exists(signatures_)) << "a preview deploys nothing";
}

TEST_F(RulesRun, WithoutGroupConditionsOneSearchAndNoSectionApplyingIsAWarning) {
  WriteFile(rules_, "[Support]\nPath=templates/quality\nAttribute=department=Support\n");
  const int searches = TestDirectory().EntrySearchCount();
  const ProgramResult result = Run({"/RULES:" + rules_.string()});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(TestDirectory().EntrySearchCount() - searches, 1);
  // The common default the store held is cleared: a change, though no default is set.
  EXPECT_EQ(FromUser(result.lines),
            (std::vector<std::string>{"Current user is " + platform::UserName(),
                                      "WARNING: No signature applies to " + platform::UserName(),
                                      "Signatures deployed"}));
  EXPECT_FALSE(std::filesystem::exists(signatures_ / "quality.htm"));
}

// One user over two logons, having moved from Quality to Sales in between (the second
// run finds the user's new entry through another search attribute, so every template,
// which shows the department, changes): the old
// department's signature and its settings go; the user's own signature, and a
// signature of the same kind deployed by /PATH, stay.
TEST_F(RulesRun, DeploysEveryApplyingTemplateSetsEachAccountsDefaultAndRemovesWhatNoLongerApplies) {
  WriteFile(signatures_ / "mine.htm", "my own signature");
  const ProgramResult first = Run({"/RULES:" + rules_.string()});
  EXPECT_EQ(first.exitCode, 0);
  const std::string folder = signatures_.string() + "/";
  EXPECT_EQ(FromUser(first.lines),
            (std::vector<std::string>{
                "Current user is " + platform::UserName(),
                "Template Quality applies",
                "Template Brand applies",
                "Template Short applies",
                "Creating signature files in " + folder + "quality",
                "ReWriting quality.htm",
                "Making quality.txt from quality.htm",
                "Creating signature files in " + folder + "brand",
                "ReWriting brand.htm",
                "Making brand.txt from brand.htm",
                "Creating signature files in " + folder + "short",
                "ReWriting short.htm",
                "Making short.txt from short.htm",
                "Account jo@corp.example in profile Outlook: quality for new messages",
                "Account jo@corp.example in profile Outlook: short for replies and forwards",
                "Account jo@brand.example in profile Outlook: brand for new messages",
                "Account jo@brand.example in profile Outlook: brand for replies and forwards",
                "Signature Applied",
            }));
  EXPECT_EQ(ReadFile(signatures_ / "quality.htm"), "<p>quality Quality</p>\r\n");
  EXPECT_EQ(Value(kCorpAccount, "New Signature"), "quality");
  EXPECT_EQ(Value(kCorpAccount, "Reply-Forward Signature"), "short");
  EXPECT_EQ(Value(kBrandAccount, "New Signature"), "brand");
  EXPECT_EQ(Value(kBrandAccount, "Reply-Forward Signature"), "brand");
  const auto setup =
      platform::OpenUserRegistry()->Open(platform::RegistryRoot::CurrentUser, kOffice + "\\Outlook\\Setup");
  ASSERT_TRUE(setup);
  EXPECT_EQ(setup->ReadInteger("DisableRoamingSignaturesTemporaryToggle"), 1);
  EXPECT_EQ(Value(kMailSettings, "NewSignature"), "-") << "without /FORCE the common setting goes, as ever";
  EXPECT_EQ(Value("\\Software\\Tamsworth\\Pennrove", "Rules Signatures"), "quality*brand*short*");

  // The same logon again changes nothing, not even the registry store's file.
  const auto stamp = std::filesystem::last_write_time(home_.RegistryFile("HKEY_CURRENT_USER"));
  const ProgramResult again = Run({"/RULES:" + rules_.string()});
  EXPECT_EQ(std::filesystem::last_write_time(home_.RegistryFile("HKEY_CURRENT_USER")), stamp);
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_EQ(std::count(again.lines.begin(), again.lines.end(), "Signature unchanged"), 3);
  EXPECT_NE(std::find(again.lines.begin(), again.lines.end(), "Outlook left running: no setting changed"),
            again.lines.end());

  // A signature /PATH deploys is never the rules' to remove.
  ASSERT_EQ(Run({"/PATH:" + (rules_.parent_path() / "templates" / "europe").string()}).exitCode, 0);

  const ProgramResult moved = Run({"/RULES:" + rules_.string(), "/SEARCH:employeeNumber", "/FORCE"});
  EXPECT_EQ(moved.exitCode, 0);
  EXPECT_EQ(FromUser(moved.lines),
            (std::vector<std::string>{
                "Current user is " + platform::UserName(),
                "Template Brand applies",
                "Template Sales applies",
                "Template Short applies",
                "Creating signature files in " + folder + "brand",
                "ReWriting brand.htm",
                "Making brand.txt from brand.htm",
                "Creating signature files in " + folder + "sales",
                "ReWriting sales.htm",
                "Making sales.txt from sales.htm",
                "Creating signature files in " + folder + "short",
                "ReWriting short.htm",
                "Making short.txt from short.htm",
                "Removing quality",
                "Removing files",
                "Signature Removed",
                "Account jo@corp.example in profile Outlook: sales for new messages",
                "Account jo@corp.example in profile Outlook: short for replies and forwards",
                "Account jo@brand.example in profile Outlook: brand for new messages",
                "Account jo@brand.example in profile Outlook: brand for replies and forwards",
                "Forcing Signature",
                "Signature Applied",
            }));
  EXPECT_FALSE(std::filesystem::exists(signatures_ / "quality.htm"));
  EXPECT_EQ(ReadFile(signatures_ / "sales.htm"), "<p>sales Sales</p>\r\n");
  EXPECT_EQ(ReadFile(signatures_ / "mine.htm"), "my own signature");
  EXPECT_TRUE(std::filesystem::exists(signatures_ / "europe.htm"));
  EXPECT_EQ(Value(kCorpAccount, "New Signature"), "sales");
  EXPECT_EQ(Value(kMailSettings, "NewSignature"), "brand") << "/FORCE forces the first applying default";
  EXPECT_EQ(Value(kMailSettings, "Reply-Forward"), "brand");
  EXPECT_EQ(Value("\\Software\\Tamsworth\\Pennrove", "Rules Signatures"), "brand*sales*short*");
}

// Each fault stops the run with its "ERROR: " line before anything is touched.
// A local date `days` from today, as a rules file writes it.
std::string Day(int days) {
  const std::time_t then = std::time(nullptr) + static_cast<std::time_t>(days) * 24 * 60 * 60;
  char text[16];
  std::strftime(text, sizeof text, "%Y-%m-%d", std::localtime(&then));
  return text;
}

// A campaign: a section in force for a time deploys its signature and takes the
// default while its window lasts; after it, the next logon removes it and hands the
// default back. A preview shows another day with /DATE.
TEST_F(RulesRun, ACampaignSectionAppliesInItsWindowAndThenGoes) {
  const auto write = [&](const std::string& from, const std::string& until) {
    WriteFile(rules_, "[Spring]\r\nPath=templates/brand\r\nFrom=" + from + "\r\nUntil=" + until +
                          "\r\nNew=yes\r\n\r\n[Base]\r\nPath=templates/quality\r\nNew=yes\r\n");
  };
  write(Day(-1), Day(1));
  const ProgramResult during = Run({"/RULES:" + rules_.string()});
  EXPECT_EQ(during.exitCode, 0) << testing::PrintToString(during.lines);
  EXPECT_NE(std::find(during.lines.begin(), during.lines.end(), "Template Spring applies"),
            during.lines.end());
  EXPECT_TRUE(std::filesystem::exists(signatures_ / "brand.htm"));
  EXPECT_EQ(Value(kCorpAccount, "New Signature"), "brand");

  const std::filesystem::path preview = home_.home() / "preview";
  const ProgramResult later =
      Run({"/RULES:" + rules_.string(), "/PREVIEW:" + preview.string(), "/DATE:" + Day(30) + " 12:00"});
  EXPECT_EQ(later.exitCode, 0) << testing::PrintToString(later.lines);
  EXPECT_EQ(std::find(later.lines.begin(), later.lines.end(), "Template Spring applies"), later.lines.end());
  EXPECT_NE(std::find(later.lines.begin(), later.lines.end(), "Template Base applies"), later.lines.end());
  EXPECT_FALSE(std::filesystem::exists(preview / "brand"));

  write(Day(-10), Day(-1));
  const ProgramResult after = Run({"/RULES:" + rules_.string()});
  EXPECT_EQ(after.exitCode, 0) << testing::PrintToString(after.lines);
  EXPECT_NE(std::find(after.lines.begin(), after.lines.end(), "Removing brand"), after.lines.end());
  EXPECT_FALSE(std::filesystem::exists(signatures_ / "brand.htm"));
  EXPECT_EQ(Value(kCorpAccount, "New Signature"), "quality");
  EXPECT_EQ(Value("\\Software\\Tamsworth\\Pennrove", "Rules Signatures"), "quality*");
}

// An insert: while its window lasts, every template that names it carries the
// fragment in each of its forms, its picture beside the page; a logon inside the
// window rewrites nothing; after it, the banner and its picture go.
TEST_F(RulesRun, AnInsertGoesIntoEachSignatureThatNamesItForItsWindow) {
  const std::filesystem::path templates = rules_.parent_path() / "templates";
  WriteFile(templates / "quality" / "quality.htm", "<p>quality</p>\n<div>%?banner%</div>\n");
  WriteFile(templates / "quality" / "quality.rtf", "{\\rtf1\n\\pard quality\\par\n%?banner%\\par\n}\n");
  WriteFile(templates / "quality" / "quality.txt", "quality\n%?banner%\n");
  WriteFile(templates / "brand" / "brand.htm", "<p>brand</p>\n%banner%\n");  // its plain text is made
  const std::filesystem::path spring = rules_.parent_path() / "banners" / "spring";
  WriteFile(
      spring / "spring.htm",
      "<html><body>\n<p><img src=\"spring_files/sale.png\">Sale for %department%</p>\n</body></html>\n");
  WriteFile(spring / "spring.rtf", "{\\rtf1{\\fonttbl{\\f0 Arial;}}\n\\b Sale for %department%\n}\n");
  WriteFile(spring / "spring.txt", "Sale for %department%\n");
  WriteFile(spring / "spring_files" / "sale.png", "picture");
  const auto write = [&](const std::string& from, const std::string& until) {
    WriteFile(rules_, "[Spring]\r\nInsert=banner\r\nPath=banners/spring\r\nFrom=" + from +
                          "\r\nUntil=" + until +
                          "\r\n\r\n[Quality]\r\nPath=templates/quality\r\nNew=yes\r\n\r\n[Brand]\r\n"
                          "Path=templates/brand\r\n");
  };
  const std::string qualityPicture = "quality_files/banner/spring_files/sale.png";
  write(Day(-1), Day(1));
  const ProgramResult during = Run({"/RULES:" + rules_.string()});
  ASSERT_EQ(during.exitCode, 0) << testing::PrintToString(during.lines);
  const std::vector<std::string> lines = FromUser(during.lines);
  ASSERT_GE(lines.size(), 4u);
  const std::vector<std::string> applying(lines.begin() + 1, lines.begin() + 4);
  EXPECT_EQ(applying, (std::vector<std::string>{"Insert Spring applies", "Template Quality applies",
                                                "Template Brand applies"}));
  EXPECT_EQ(ReadFile(signatures_ / "quality.htm"),
            "<p>quality</p>\r\n<div><p><img src=\"quality_files/banner/spring_files/sale.png\">Sale for "
            "Quality</p></div>\r\n");
  EXPECT_EQ(ReadFile(signatures_ / "quality.rtf"),
            "{\\rtf1\r\n\\pard quality\\par\r\n{\\b Sale for Quality}\\par\r\n}\r\n");
  EXPECT_EQ(ReadFile(signatures_ / "quality.txt"), "quality\r\nSale for Quality\r\n");
  EXPECT_EQ(ReadFile(signatures_ / qualityPicture), "picture");
  EXPECT_EQ(
      ReadFile(signatures_ / "brand.htm"),
      "<p>brand</p>\r\n<p><img src=\"brand_files/banner/spring_files/sale.png\">Sale for Quality</p>\r\n");
  EXPECT_EQ(ReadFile(signatures_ / "brand.txt"), "brand\r\nSale for Quality\r\n");
  EXPECT_EQ(ReadFile(signatures_ / "brand_files/banner/spring_files/sale.png"), "picture");

  // Another logon in the window leaves every file as it is.
  const auto stamp = std::filesystem::last_write_time(signatures_ / "quality.htm");
  const ProgramResult again = Run({"/RULES:" + rules_.string()});
  EXPECT_EQ(again.exitCode, 0);
  EXPECT_EQ(std::count(again.lines.begin(), again.lines.end(), "Signature unchanged"), 2)
      << testing::PrintToString(again.lines);
  EXPECT_EQ(std::filesystem::last_write_time(signatures_ / "quality.htm"), stamp);

  // A preview names the fragment and its section; on a day after the window, nothing.
  const std::filesystem::path preview = home_.home() / "preview";
  const ProgramResult inside = Run({"/RULES:" + rules_.string(), "/PREVIEW:" + preview.string()});
  EXPECT_NE(std::find(inside.lines.begin(), inside.lines.end(),
                      "%banner% = " + spring.string() + "  (from section [Spring])"),
            inside.lines.end())
      << testing::PrintToString(inside.lines);
  const ProgramResult later = Run({"/RULES:" + rules_.string(), "/PREVIEW:" + (preview / "later").string(),
                                   "/DATE:" + Day(30) + " 12:00"});
  EXPECT_NE(std::find(later.lines.begin(), later.lines.end(), "%banner% =   (from empty)"), later.lines.end())
      << testing::PrintToString(later.lines);
  EXPECT_EQ(ReadFile(preview / "later" / "quality" / "quality.txt"), "quality\r\n");

  write(Day(-10), Day(-1));
  const ProgramResult after = Run({"/RULES:" + rules_.string()});
  EXPECT_EQ(after.exitCode, 0) << testing::PrintToString(after.lines);
  EXPECT_EQ(ReadFile(signatures_ / "quality.htm"), "<p>quality</p>\r\n");
  EXPECT_EQ(ReadFile(signatures_ / "quality.rtf"), "{\\rtf1\r\n\\pard quality\\par\r\n}\r\n");
  EXPECT_EQ(ReadFile(signatures_ / "quality.txt"), "quality\r\n");
  EXPECT_EQ(ReadFile(signatures_ / "brand.txt"), "brand\r\n");
  EXPECT_FALSE(std::filesystem::exists(signatures_ / "quality_files" / "banner"));
  EXPECT_FALSE(std::filesystem::exists(signatures_ / "brand_files" / "banner"));
}

TEST_F(RulesRun, FaultsStopTheRunBeforeAnythingIsTouched) {
  const std::string rules = rules_.string();
  const std::string missing = (rules_.parent_path() / "templates" / "missing").string();
  struct Case {
    std::string rulesText;  // empty: the rules file as set up
    std::vector<std::string> switches;
    std::string error;
  };
  const Case cases[] = {
      {"", {"/RULES:" + rules, "/PATH:" + missing}, "ERROR: /RULES cannot be used with /PATH"},
      {"", {"/RULES:" + rules + ".none"}, "ERROR: Could not read rules file " + rules + ".none"},
      {"", {"/RULES:"}, "ERROR: /RULES needs a file: /RULES:<file>"},
      // A rules file that is no file would read for ever or fill memory.
      {"", {"/RULES:/dev/zero"}, "ERROR: /dev/zero is not a regular file"},
      {"",
       {"/RULES:" + rules_.parent_path().string()},
       "ERROR: " + rules_.parent_path().string() + " is a folder, not a file"},
      {"[A]\nPath=templates/quality\n\n[B]\n; its template is missing\nPath=templates/missing\n",
       {"/RULES:" + rules},
       "ERROR: Rules file " + rules + ", section [B], line 6: Could not find template file: " + missing +
           "/missing.htm"},
      {"[A]\nPath=templates/quality\n\n[Spring]\nInsert=banner\nPath=banners/none\n",
       {"/RULES:" + rules},
       "ERROR: Rules file " + rules + ", section [Spring], line 6: Could not find insert file: " +
           (rules_.parent_path() / "banners" / "none" / "none.htm").string()},
      {"[A]\nPath=templates/quality\nGroup Sales\n",
       {"/RULES:" + rules},
       "ERROR: Rules file " + rules + ", section [A], line 3: a line without \"=\""},
      {"[A]\nPath=templates/quality\n[B]\nPath=templates/brand\n[C]\nPath=templates/quality/\n",
       {"/RULES:" + rules},
       "ERROR: Rules file " + rules +
           ", section [C], line 6: the template quality is deployed by section [A] too"},
  };
  const std::vector<std::string> before = Listing();
  for (const Case& test : cases) {
    if (!test.rulesText.empty()) WriteFile(rules_, test.rulesText);
    const ProgramResult result = Run(test.switches);
    EXPECT_EQ(result.exitCode, 1) << test.error;
    ASSERT_FALSE(result.lines.empty());
    EXPECT_EQ(result.lines.back(), test.error);
    EXPECT_EQ(std::count_if(result.lines.begin(), result.lines.end(),
                            [](const std::string& line) { return line.starts_with("Connecting to "); }),
              0)
        << test.error;
    EXPECT_EQ(Listing(), before) << test.error;
  }
}

}  // namespace
