// The defaults file: its section "DefaultValues", read by the INI reader's rules (which
// ini_file_contract_test.cpp checks), with the empty text for whatever is missing.
#include "signature/defaults_file.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace {

TEST(DefaultsFile, ReadsSectionDefaultValuesAndGivesTheEmptyTextForWhatIsMissing) {
  TempDir folder;
  const std::string path = folder.sub("Pennrove.ini");
  EXPECT_EQ(TDefaultsFile(path).Read("company"), "") << "the file need not exist";
  WriteFile(path,
            "[Other]\r\ncompany=from another section\r\nfax=1\r\n"
            "[defaultvalues]\r\nCompany = Tamsworth Ltd\r\ntitle=\"Head of Sales\"\r\nnovalue\r\n");
  const TDefaultsFile defaults(path);
  EXPECT_EQ(defaults.Path(), path);
  const std::pair<std::string, std::string> cases[] = {{"company", "Tamsworth Ltd"},
                                                       {"TITLE", "Head of Sales"},
                                                       {"novalue", ""},
                                                       {"fax", ""},
                                                       {"missing", ""}};
  for (const auto& [name, expected] : cases) EXPECT_EQ(defaults.Read(name), expected) << name;
}

}  // namespace
