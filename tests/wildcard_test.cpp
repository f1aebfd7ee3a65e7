// Wildcard patterns as Windows matches file names: the rules file's account patterns
// and the file operations' sources both match by them.
#include "platform/wildcard.h"

#include <gtest/gtest.h>

namespace {

TEST(WildcardMatches, StarAndQuestionMarkLetterCaseAside) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*@corp.example", "jo.doe@corp.example", true},
      {"*@corp.example", "jo.doe@CORP.example", true},
      {"*@corp.example", "jo.doe@corp.example.org", false},
      {"*@corp.example", "jo.doe@brand.example", false},
      {"jo?doe@*", "jo.doe@corp.example", true},
      {"jo?doe@*", "jodoe@corp.example", false},
      {"*", "", true},
      {"?", "", false},
      {"*a*b*", "xxaxxbxx", true},
      {"*a*b", "xxbxxa", false},
      {"", "x", false},
      // Letter case in every script; "?" is one character however many bytes it takes
      // (one UTF-16 unit, as in Windows names).
      {"ŁUKASZ@*", "łukasz@corp.example", true},
      {"ŁÓDŹ*.htm", "łódź2.HTM", true},
      {"?ódź.htm", "Łódź.htm", true},
      {"?.txt", "\U0001F600.txt", false},
      {"??.txt", "\U0001F600.txt", true},
      // "*" is always a wildcard, even where the name holds a "*" too.
      {"a*", "a*b", true},
      {"*.*", "readme", false},
      // A byte that is no UTF-8 matches only itself.
      {"\xFF*", "\xFF.txt", true},
      {"\xFF*", "\xFE.txt", false},
      {"\xEF\xBF\xBD", "\xFF", false},
  };
  for (const Case& test : cases)
    EXPECT_EQ(platform::WildcardMatches(test.pattern, test.name), test.matches)
        << test.pattern << " " << test.name;
}

}  // namespace
