// The contract of the INI reader (platform/ini_file.h), the same for both builds: the
// private-profile rules of GetPrivateProfileStringA on real files, with a default that
// tells a missing name apart from an empty value.
#include <gtest/gtest.h>

#include "platform/ini_file.h"
#include "support/temp_dir.h"

namespace {

// Longer than the 2047 characters the reader gives back, so that the "long" row sees the cut.
const std::string kLongValue(3000, 'v');

// Must stay below kLongValue, which it copies during initialisation. "company" also stands in an
// earlier section, so a reader that ignores sections would give the wrong value. Where a name or
// section occurs twice, the first one counts.
const std::string kFile =
    "[Other]\n"
    "company=from another section\n"
    "; Pennrove defaults\n"
    "  [ defaultvalues ]  \n"
    "  Company   =   Tamsworth Ltd   \n"
    "company=second line of the name\n"
    "; telephoneNumber=commented out\n"
    "quoted=\"  spaced  \"\n"
    "single='it'\n"
    "mismatched=\"it'\n"
    "twice=\"\"it\"\"\n"
    "inner=a \"b\" c\n"
    "empty=\n"
    "blank=   \n"
    "novalue\n"
    "long=" +
    kLongValue +
    "\n"
    "url=https://corp.example/?a=b\n"
    "[DefaultValues]\n"
    "later=a second section of the name is not read\n";

// The file with each "\n" replaced by `lineEnd`, after `start`.
std::string Written(const std::string& start, const std::string& lineEnd) {
  std::string file = start;
  // Built character by character because a line end may be two characters long; `start` itself is
  // not converted.
  for (const char c : kFile) file += c == '\n' ? lineEnd : std::string(1, c);
  return file;
}

TEST(IniFileContract, ReadsValuesByTheProfileRules) {
  // "novalue" has no "=" and so counts as missing, while "empty" and "blank" exist with an empty
  // value. One matching outer pair of quotes is removed after the blanks around the value: the
  // doubled quotes of "twice" leave one pair, and the unequal ones of "mismatched" both stay.
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"DefaultValues", "company", "Tamsworth Ltd"},
      {"DEFAULTVALUES", "COMPANY", "Tamsworth Ltd"},
      {"Other", "company", "from another section"},
      {"DefaultValues", "telephoneNumber", "(none)"},
      {"DefaultValues", "quoted", "  spaced  "},
      {"DefaultValues", "single", "it"},
      {"DefaultValues", "mismatched", "\"it'"},
      {"DefaultValues", "twice", "\"it\""},
      {"DefaultValues", "inner", "a \"b\" c"},
      {"DefaultValues", "empty", ""},
      {"DefaultValues", "blank", ""},
      {"DefaultValues", "novalue", "(none)"},
      {"DefaultValues", "long", kLongValue.substr(0, 2047)},
      {"DefaultValues", "url", "https://corp.example/?a=b"},
      {"DefaultValues", "later", "(none)"},
      {"DefaultValues", "missing", "(none)"},
      {"Missing", "company", "(none)"},
  };
  // The mark stands directly before "[Other]", so the "Other" row would fail if it were read as
  // part of that header.
  const std::pair<const char*, std::string> layouts[] = {{"LF", Written("", "\n")},
                                                         {"CRLF", Written("", "\r\n")},
                                                         {"UTF-8 mark", Written("\xEF\xBB\xBF", "\r\n")}};
  for (const auto& [layout, content] : layouts) {
    // The rows are the same for each layout, so a failure needs the layout's name to be told
    // apart.
    SCOPED_TRACE(layout);
    TempDir folder;
    const std::string path = folder.sub("Pennrove.ini");
    WriteFile(path, content);
    for (const auto& [section, name, expected] : cases) {
      EXPECT_EQ(platform::ReadIniString(path, section, name, "(none)"), expected)
          << "[" << section << "] " << name;
    }
  }
}

TEST(IniFileContract, MissingFileGivesTheDefaultWithoutTrailingSpaces) {
  TempDir folder;
  // Only trailing spaces are dropped: " two words  " keeps its leading space, and "tab\t" keeps
  // its tab.
  const std::pair<std::string, std::string> defaults[] = {
      {"(none)", "(none)"}, {"", ""}, {" two words  ", " two words"}, {"tab\t", "tab\t"}};
  for (const auto& [given, expected] : defaults) {
    EXPECT_EQ(platform::ReadIniString(folder.sub("Pennrove.ini"), "DefaultValues", "company", given),
              expected);
    // Here the folder is missing as well as the file, and the answer must not differ.
    EXPECT_EQ(platform::ReadIniString(folder.sub("missing/Pennrove.ini"), "DefaultValues", "company", given),
              expected);
  }
}

}  // namespace
