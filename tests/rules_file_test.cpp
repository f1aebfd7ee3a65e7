// The rules file: what it says in every encoding the defaults file takes, each fault
// with its file, section and line, and the conditions tested against a user's entry.
#include "main/rules_file.h"

#include <gtest/gtest.h>

#include <map>

#include "directory/ldap_filter.h"
#include "support/temp_dir.h"
#include "text/utf8.h"

namespace {

std::u16string Text(const std::string& utf8) { return text::DecodeUtf8Lenient(utf8); }

TEST(RulesFile, ReadsEverySettingOfEverySection) {
  const std::string text =
      "; the organisation's signatures\r\n"
      "[Sales]\r\n"
      "Path=\\\\corp\\netlogon\\signatures\\sales\r\n"
      "Group=Sales Team            ; a comment after a blank\r\n"
      "group = cn=Europe Sales,ou=Groups,dc=corp,dc=example\n"
      "NotGroup=Interns\r"
      "Attribute=department=Sales  ; compared without regard to case\n"
      "Attribute= title = Head of Łódź \n"
      "Under=OU=Europe,DC=corp,DC=example\n"
      "Accounts=*@corp.example\n"
      "Accounts=\"sales;x@corp.example\"\n"
      "NEW=Yes\n"
      "Reply=no\n"
      "\n"
      "  [ Reply short ]  ; the section's comment\n"
      "Path='short'\n"
      "Reply=yes\n"
      "plaintext=No\n"
      "[Spring]\n"
      "Insert=banner\n"
      "Path=spring\n";
  const std::vector<RulesSection> sections = ParseRules(Text(text), "rules.ini");
  ASSERT_EQ(sections.size(), 3u);
  RulesSection sales;
  sales.name = "Sales";
  sales.line = 2;
  sales.path = "\\\\corp\\netlogon\\signatures\\sales";
  sales.pathLine = 3;
  sales.groups = {"Sales Team", "cn=Europe Sales,ou=Groups,dc=corp,dc=example"};
  sales.groupLines = {4, 5};
  sales.notGroups = {"Interns"};
  sales.notGroupLines = {6};
  sales.attributes = {{"department", "Sales"}, {"title", "Head of Łódź"}};
  sales.under = {"OU=Europe,DC=corp,DC=example"};
  sales.accounts = {"*@corp.example", "sales;x@corp.example"};
  sales.newDefault = true;
  EXPECT_EQ(sections[0], sales);
  RulesSection reply;
  reply.name = "Reply short";
  reply.line = 15;
  reply.path = "short";
  reply.pathLine = 16;
  reply.replyDefault = true;
  reply.plainText = false;
  EXPECT_EQ(sections[1], reply);
  RulesSection spring;
  spring.name = "Spring";
  spring.line = 19;
  spring.insert = "banner";
  spring.path = "spring";
  spring.pathLine = 21;
  EXPECT_EQ(sections[2], spring);
}

// The file is read as the defaults file is: the same sections whether saved as UTF-16
// with either mark, UTF-8 with or without one, or the code page.
TEST(RulesFile, ReadsEveryEncodingOfTheDefaultsFile) {
  const TempDir folder;
  const std::string utf8 = "[Zespół]\nPath=podpisy\\zespół\nAttribute=department=Sprzedaż\n";
  std::string utf16le = "\xFF\xFE";
  std::string utf16be = "\xFE\xFF";
  for (const char16_t unit : Text(utf8)) {
    utf16le += {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
    utf16be += {static_cast<char>(unit >> 8), static_cast<char>(unit & 0xFF)};
  }
  const std::map<std::string, std::string> files = {
      {"utf8", utf8}, {"utf8-mark", "\xEF\xBB\xBF" + utf8}, {"utf16le", utf16le}, {"utf16be", utf16be}};
  for (const auto& [name, bytes] : files) {
    WriteFile(folder.path() / name, bytes);
    const std::vector<RulesSection> sections = ReadRulesFile(folder.sub(name));
    ASSERT_EQ(sections.size(), 1u) << name;
    EXPECT_EQ(sections[0].name, "Zespół") << name;
    EXPECT_EQ(sections[0].path, "podpisy\\zespół") << name;
    EXPECT_EQ(sections[0].attributes, (std::vector<AttributeCondition>{{"department", "Sprzedaż"}})) << name;
  }
  // An 8-bit file that is no UTF-8 is the code page's: on POSIX Windows-1252, on
  // Windows the machine's; either way the plain letters come through.
  WriteFile(folder.path() / "ansi", "[Caf\xE9]\nPath=cafe\n");
  const std::vector<RulesSection> ansi = ReadRulesFile(folder.sub("ansi"));
  ASSERT_EQ(ansi.size(), 1u);
  EXPECT_EQ(ansi[0].path, "cafe");
  EXPECT_TRUE(ansi[0].name.starts_with("Caf")) << ansi[0].name;

  try {
    ReadRulesFile(folder.sub("missing.ini"));
    FAIL() << "a missing rules file was read";
  } catch (const RulesError& error) {
    EXPECT_EQ(std::string(error.what()), "Could not read rules file " + folder.sub("missing.ini"));
  }
}

TEST(RulesFile, NamesTheFileSectionAndLineOfEveryFault) {
  const std::pair<std::string, std::string> cases[] = {
      {"Path=x\n[A]\nPath=a\n", "Rules file r.ini, line 1: a line before the first section"},
      {"[A]\nPath=a\n[B\nPath=b\n", "Rules file r.ini, section [A], line 3: a section header without \"]\""},
      {"[A] x\nPath=a\n", "Rules file r.ini, line 1: text after the section header"},
      {"[ ]\nPath=a\n", "Rules file r.ini, line 1: a section without a name"},
      {"[A]\nPath=a\n\n[a]\nPath=b\n",
       "Rules file r.ini, section [a], line 4: the section is named twice (line 1)"},
      {"[A]\nPath=a\nGroup\n", "Rules file r.ini, section [A], line 3: a line without \"=\""},
      {"[A]\nPath=a\nColour=red\n", "Rules file r.ini, section [A], line 3: unknown name Colour"},
      {"[A]\nPath=a\nGroup= ; none\n", "Rules file r.ini, section [A], line 3: Group has no value"},
      {"[A]\nPath=a\npath=b\n", "Rules file r.ini, section [A], line 3: path is given twice"},
      {"[A]\nPath=a\nNew=yes\nNew=no\n", "Rules file r.ini, section [A], line 4: New is given twice"},
      {"[A]\nPath=a\nReply=maybe\n",
       "Rules file r.ini, section [A], line 3: Reply takes yes or no, not maybe"},
      {"[A]\nPath=a\n\nPlainText=off\n",
       "Rules file r.ini, section [A], line 4: PlainText takes yes or no, not off"},
      {"[A]\nPath=a\nPlainText=no\nPlainText=no\n",
       "Rules file r.ini, section [A], line 4: PlainText is given twice"},
      {"[A]\nPath=a\nFrom=2027-02-30\n",
       "Rules file r.ini, section [A], line 3: From takes a date 2027-03-01 or a date and time 2027-03-01 "
       "08:00, "
       "not 2027-02-30"},
      {"[A]\nPath=a\nUntil=1 March\n",
       "Rules file r.ini, section [A], line 3: Until takes a date 2027-03-01 or a date and time 2027-03-01 "
       "08:00, "
       "not 1 March"},
      {"[A]\nPath=a\nFrom=2027-03-01 24:00\n",
       "Rules file r.ini, section [A], line 3: From takes a date 2027-03-01 or a date and time 2027-03-01 "
       "08:00, "
       "not 2027-03-01 24:00"},
      {"[A]\nPath=a\nFrom=2027-03-02\nUntil=2027-03-01\n",
       "Rules file r.ini, section [A], line 4: Until comes before From"},
      {"[A]\nPath=a\nAttribute=department\n",
       "Rules file r.ini, section [A], line 3: Attribute takes <attribute name>=<value>, not department"},
      {"[A]\nPath=a\nAttribute=(x)=1\n",
       "Rules file r.ini, section [A], line 3: Attribute takes <attribute name>=<value>, not (x)=1"},
      {"[A]\nPath=a\n[B]\nGroup=g\n[C]\nPath=c\n", "Rules file r.ini, section [B], line 3: no Path"},
      {"[A]\nPath=a\n\n[B]\r\n", "Rules file r.ini, section [B], line 4: no Path"},
      {"[A]\nInsert=banner\n", "Rules file r.ini, section [A], line 1: no Path"},
      {"[A]\nInsert=spring banner\nPath=a\n",
       "Rules file r.ini, section [A], line 2: Insert takes a placeholder name of letters, digits, - and _, "
       "not "
       "spring banner"},
      {"[A]\nPath=a\nInsert=b\nInsert=c\n", "Rules file r.ini, section [A], line 4: Insert is given twice"},
      {"[A]\nPath=a\nNew=yes\nInsert=banner\n[B]\nPath=b\n",
       "Rules file r.ini, section [A], line 3: New does not go with Insert (line 4): an insert is no "
       "signature "
       "of its own"},
      {"[A]\nInsert=banner\nPath=a\nAccounts=*@corp.example\n",
       "Rules file r.ini, section [A], line 4: Accounts does not go with Insert (line 2): an insert is no "
       "signature of its own"},
      {std::string("[A]\nPath=a\nGroup=x\0y\n", 21),
       "Rules file r.ini, section [A], line 3: a NUL character (save the file as UTF-8, or as UTF-16 with a "
       "byte-order mark)"},
  };
  for (const auto& [text, message] : cases) {
    try {
      ParseRules(Text(text), "r.ini");
      ADD_FAILURE() << "accepted: " << text;
    } catch (const RulesError& error) {
      EXPECT_EQ(std::string(error.what()), message) << text;
    }
  }
  EXPECT_TRUE(ParseRules(u"; nothing but a comment\n\n", "r.ini").empty());
}

TEST(RulesFile, SectionAppliesWhenEveryConditionHolds) {
  UserFacts user;
  user.entryFound = true;
  user.dn = "CN=Zoë Current,OU=Sales,OU=Europe,DC=corp,DC=example";
  user.groups = {"CN=Europe Sales,OU=Groups,DC=corp,DC=example",
                 "cn=Sales\\, Outer,ou=Groups,dc=corp,dc=example",
                 "CN=Łódź Team,OU=Groups,DC=corp,DC=example"};
  user.values = [](const std::string& attribute) {
    if (attribute == "department") return std::vector<std::string>{"Sales"};
    if (attribute == "description") return std::vector<std::string>{"first", "ÉTÉ"};
    return std::vector<std::string>{};
  };
  const auto section = [](std::vector<std::string> groups, std::vector<std::string> notGroups,
                          std::vector<AttributeCondition> attributes, std::vector<std::string> under) {
    RulesSection rules;
    rules.name = "S";
    rules.path = "s";
    rules.groups = std::move(groups);
    rules.notGroups = std::move(notGroups);
    rules.attributes = std::move(attributes);
    rules.under = std::move(under);
    return rules;
  };
  struct Case {
    const char* what;
    RulesSection rules;
    bool applies;
  };
  const Case cases[] = {
      {"no condition", section({}, {}, {}, {}), true},
      {"a group by cn, letter case aside", section({"europe sales"}, {}, {}, {}), true},
      {"a group by cn of another script", section({"ŁÓDŹ TEAM"}, {}, {}, {}), true},
      {"a group by DN, blanks and case aside",
       section({"cn=europe sales, ou=groups,dc=CORP , dc=example"}, {}, {}, {}), true},
      {"a cn with an escaped comma", section({"Sales, Outer"}, {}, {}, {}), true},
      {"a group the user is not in", section({"Support"}, {}, {}, {}), false},
      {"a group's part of a DN is no group", section({"Groups"}, {}, {}, {}), false},
      {"every group must hold", section({"Europe Sales", "Support"}, {}, {}, {}), false},
      {"NotGroup wins", section({"Europe Sales"}, {"Łódź team"}, {}, {}), false},
      {"NotGroup of another group", section({"Europe Sales"}, {"Interns"}, {}, {}), true},
      {"an attribute, letter case aside", section({}, {}, {{"department", "SALES"}}, {}), true},
      {"any of the values", section({}, {}, {{"description", "été"}}, {}), true},
      {"an attribute the entry lacks", section({}, {}, {{"title", "Sales"}}, {}), false},
      {"another value", section({}, {}, {{"department", "Support"}}, {}), false},
      {"under an ancestor", section({}, {}, {}, {"ou=europe, dc=corp,dc=example"}), true},
      {"under the root", section({}, {}, {}, {"DC=corp,DC=example"}), true},
      {"not under itself", section({}, {}, {}, {"CN=Zoë Current,OU=Sales,OU=Europe,DC=corp,DC=example"}),
       false},
      {"not under a sibling", section({}, {}, {}, {"OU=Asia,DC=corp,DC=example"}), false},
      {"not under a name's tail", section({}, {}, {}, {"OU=rope,DC=corp,DC=example"}), false},
      {"all combined",
       section({"Europe Sales"}, {"Interns"}, {{"department", "sales"}}, {"OU=Europe,DC=corp,DC=example"}),
       true},
      {"one failing of all",
       section({"Europe Sales"}, {"Interns"}, {{"department", "sales"}}, {"OU=Asia,DC=corp,DC=example"}),
       false},
  };
  for (const Case& test : cases) EXPECT_EQ(SectionApplies(test.rules, user), test.applies) << test.what;

  const UserFacts nobody;  // no directory entry
  EXPECT_TRUE(SectionApplies(section({}, {}, {}, {}), nobody));
  EXPECT_TRUE(SectionApplies(section({}, {"Interns"}, {}, {}), nobody));
  EXPECT_FALSE(SectionApplies(section({}, {}, {{"department", "Sales"}}, {}), nobody));
  EXPECT_FALSE(SectionApplies(section({}, {}, {}, {"DC=corp,DC=example"}), nobody));
}

// A section with a window applies from its From to the end of its Until (the day's end
// when Until has no time), on the local clock of the run.
TEST(RulesFile, ASectionAppliesInItsWindowOnly) {
  const std::vector<RulesSection> sections = ParseRules(
      u"[Spring]\nPath=s\nFrom=2027-03-01 08:00\nUntil=2027-03-31\n[Open]\nPath=o\nUntil=2027-01-01\n",
      "r.ini");
  ASSERT_EQ(sections.size(), 2u);
  const struct {
    const char* now;
    bool spring;
    bool open;
  } cases[] = {
      {"2026-12-31 23:59", false, true},  {"2027-01-01 23:59", false, true},
      {"2027-01-02 00:00", false, false}, {"2027-03-01 07:59", false, false},
      {"2027-03-01 08:00", true, false},  {"2027-03-31 23:59", true, false},
      {"2027-04-01 00:00", false, false}, {"2028-02-29 12:00", false, false},
  };
  for (const auto& test : cases) {
    UserFacts user;
    user.now = *LocalMinutes(test.now);
    EXPECT_EQ(SectionApplies(sections[0], user), test.spring) << test.now;
    EXPECT_EQ(SectionApplies(sections[1], user), test.open) << test.now;
  }
  EXPECT_EQ(LocalMinutes("1970-01-02"), 24 * 60);
  EXPECT_EQ(LocalMinutes("1970-01-01", true), 24 * 60);
  EXPECT_EQ(LocalMinutes("1970-01-01 00:30"), 30);
  EXPECT_EQ(LocalMinutes("2027-02-29"), std::nullopt);
}

// The patterns themselves match as letter_case_contract_test.cpp shows.
TEST(RulesFile, AccountsMatchByWildcards) {
  RulesSection section;
  EXPECT_TRUE(SectionCoversAccount(section, "anyone@anywhere"));
  section.accounts = {"*@brand.example", "*@corp.example"};
  EXPECT_TRUE(SectionCoversAccount(section, "jo@corp.example"));
  EXPECT_TRUE(SectionCoversAccount(section, "Jo@CORP.example"));
  EXPECT_FALSE(SectionCoversAccount(section, "jo@other.example"));
}

// Every name is looked up as a cn; a DN by its first part's cn too (the answer is then
// matched against the whole DN), or whole where that part is no cn. Each once, letter
// case aside.
TEST(RulesFile, GroupsAreLookedUpByNameOnceEach) {
  const std::vector<RulesSection> sections =
      ParseRules(Text("[A]\nPath=a\nGroup=Sales Team\n"
                      "NotGroup=cn=Europe Sales\\, Ltd,ou=Groups,dc=corp\n"
                      "[B]\nPath=b\nGroup=SALES TEAM\n"
                      "Group=OU=Odd,DC=corp\nNotGroup=europe sales, ltd\n"),
                 "r.ini");
  const GroupNames names = GroupsToLookUp(sections);
  EXPECT_EQ(names.commonNames,
            (std::vector<std::string>{"Sales Team", "cn=Europe Sales\\, Ltd,ou=Groups,dc=corp",
                                      "Europe Sales, Ltd", "OU=Odd,DC=corp"}));
  EXPECT_EQ(names.dns, (std::vector<std::string>{"OU=Odd,DC=corp"}));
}

// The names are outside input to the groups' filter: they can never change its shape.
TEST(RulesFile, TheGroupsFilterEscapesTheNames) {
  EXPECT_EQ(AnyEqualFilter({{"cn", "Kim (Sales)*"}, {"distinguishedName", "cn=a\\, b,dc=corp"}}),
            "(|(cn=Kim \\28Sales\\29\\2a)(distinguishedName=cn=a\\5c, b,dc=corp))");
  EXPECT_EQ(AnyEqualFilter({{"cn", "Interns"}}), "(cn=Interns)");
}

// Each Group and NotGroup line that names no group the directory holds, in file order,
// by cn or DN as the conditions match.
TEST(RulesFile, NamesEveryGroupTheDirectoryLacksWithItsLine) {
  const std::vector<RulesSection> sections =
      ParseRules(Text("[Sales]\nPath=s\nNotGroup=Interns\nGroup=Sales Teams\nGroup=sales team\n"
                      "[Europe]\nPath=e\nGroup=cn=europe sales,ou=groups,dc=corp\n"
                      "Group=cn=Europe Sales,ou=Other,dc=corp\n"),
                 "rules.ini");
  const GroupSet existing = {"CN=Sales Team,OU=Groups,DC=corp", "CN=Europe Sales,OU=Groups,DC=corp"};
  EXPECT_EQ(UnknownGroupWarnings(sections, existing, "rules.ini"),
            (std::vector<std::string>{
                "No group Interns in the directory (rules file rules.ini, section [Sales], line 3)",
                "No group Sales Teams in the directory (rules file rules.ini, section [Sales], line 4)",
                "No group cn=Europe Sales,ou=Other,dc=corp in the directory (rules file rules.ini, section "
                "[Europe], line 9)"}));
}

}  // namespace
