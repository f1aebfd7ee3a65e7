// The defaults file, read by the private-profile rules.
#include <gtest/gtest.h>

#include "platform/ini_file.h"
#include "signature/defaults_file.h"
#include "support/temp_dir.h"

namespace {

TEST(DefaultsFile, ReadsSectionDefaultValuesByTheProfileRules) {
  const std::string longValue(3000, 'v');
  const std::string content =
      "; Pennrove defaults\n"
      "[Other]\n"
      "company=from another section\n"
      "  [ defaultvalues ]  \n"
      "  Company   =   Tamsworth Ltd   \n"
      "company=second line of the name\n"
      "; telephoneNumber=commented out\n"
      "quoted=\"  spaced  \"\n"
      "single='it'\n"
      "mismatched=\"it'\n"
      "inner=a \"b\" c\n"
      "empty=\n"
      "novalue\n"
      "long=" + longValue + "\n"
      "url=https://corp.example/?a=b\n"
      "[DefaultValues]\n"
      "later=a second section of the name is not read\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"company", "Tamsworth Ltd"}, {"COMPANY", "Tamsworth Ltd"}, {"telephoneNumber", ""},
      {"quoted", "  spaced  "},     {"single", "it"},             {"mismatched", "\"it'"},
      {"inner", "a \"b\" c"},       {"empty", ""},                {"novalue", ""},
      {"long", longValue.substr(0, 2047)}, {"url", "https://corp.example/?a=b"},
      {"later", ""},                {"missing", ""},
  };
  for (const char* lineEnd : {"\n", "\r\n"}) {
    TempDir folder;
    std::string file;
    for (const char c : content) file += c == '\n' ? std::string(lineEnd) : std::string(1, c);
    WriteFile(folder.sub("Pennrove.ini"), file);
    const TDefaultsFile defaults(folder.sub("Pennrove.ini"));
    for (const auto& [name, expected] : cases) EXPECT_EQ(defaults.Read(name), expected) << name;
  }
}

TEST(DefaultsFile, MissingFileSectionOrNameGivesTheDefault) {
  TempDir folder;
  EXPECT_EQ(TDefaultsFile(folder.sub("Pennrove.ini")).Read("company"), "");
  EXPECT_EQ(platform::ReadIniString(folder.sub("Pennrove.ini"), "DefaultValues", "company", "dflt"), "dflt");
  WriteFile(folder.sub("Pennrove.ini"), "[Other]\ncompany=x\n");
  EXPECT_EQ(platform::ReadIniString(folder.sub("Pennrove.ini"), "DefaultValues", "company", "dflt"), "dflt");
  EXPECT_EQ(platform::ReadIniString(folder.sub("Pennrove.ini"), "Other", "title", "dflt"), "dflt");
}

}  // namespace
