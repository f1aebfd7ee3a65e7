// Telling the template folder and name from the /PATH switch.
#include "main/template_path.h"

#include <gtest/gtest.h>

#include "platform/paths.h"
#include "support/temp_dir.h"

namespace {

TEST(TemplatePath, SplitsFolderAndName) {
  struct Case {
    std::string value;
    char separator;
    TemplateLocation expected;
  };
  const Case cases[] = {
      {"c:\\sig\\acme", '\\', {"c:\\sig\\acme", "acme"}},
      {"c:\\sig\\acme\\", '\\', {"c:\\sig\\acme", "acme"}},  // one trailing separator dropped
      {"c:\\sig\\acme\\\\", '\\', {"c:\\sig\\acme\\", ""}},  // only one
      {"\\\\server\\netlogon\\acme\\", '\\', {"\\\\server\\netlogon\\acme", "acme"}},
      {"c:acme", '\\', {"c:acme", "acme"}},  // a drive-relative path
      {"acme", '\\', {"acme", "acme"}},
      {"", '\\', {"", ""}},
      {"\\", '\\', {"", ""}},
      {"/srv/sig/acme corp/", '/', {"/srv/sig/acme corp", "acme corp"}},
      {"/srv/sig\\acme", '/', {"/srv/sig\\acme", "sig\\acme"}},  // a backslash is no separator on POSIX
  };
  for (const Case& c : cases) EXPECT_EQ(SplitTemplatePath(c.value, c.separator), c.expected) << c.value;
}

TEST(TemplatePath, DefaultIsTheTemplateFolderNextToTheProgram) {
  EXPECT_EQ(DefaultTemplateLocation("/opt/pennrove/"),
            (TemplateLocation{"/opt/pennrove/template", "template"}));
}

// A preview must never write into the template or the signature folder, however the
// two folders are spelt.
TEST(FoldersOverlap, SameFolderOrOneInsideTheOther) {
  const TempDir dir;
  const std::string sep(1, platform::PathSeparator());
  const std::string acme = dir.sub("sigs/acme");
  const std::vector<std::tuple<std::string, std::string, bool>> cases = {
      {acme, acme, true},
      {acme, acme + sep, true},
      {acme, dir.sub("sigs"), true},
      {dir.sub("sigs"), acme, true},
      {acme, dir.sub("sigs/acme/acme_files"), true},
      {acme, dir.sub("sigs/other/../acme"), true},
      {acme, dir.sub("SIGS/Acme"), true},  // letter case aside, as Windows names
      {acme, dir.sub("sigs/acme2"), false},
      {acme, dir.sub("sigs/acm"), false},
      {acme, dir.sub("preview/acme"), false},
  };
  for (const auto& [a, b, overlap] : cases) EXPECT_EQ(FoldersOverlap(a, b), overlap) << a << " and " << b;
}

}  // namespace
