// Telling the template folder and name from the /PATH switch.
#include "main/template_path.h"

#include <gtest/gtest.h>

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

}  // namespace
