#include <gtest/gtest.h>

#include "platform/command_line.h"

namespace {

TEST(SplitCommandLine, FollowsTheBlankAndQuoteRules) {
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"", {}},
      {"   \t ", {}},
      {"pennrove.exe", {"pennrove.exe"}},
      {"a  b\tc", {"a", "b", "c"}},
      {"/PATH:\"c:\\my sigs\\acme\\\" /APPLY", {"/PATH:c:\\my sigs\\acme\\", "/APPLY"}},
      {"\"c:\\program files\\pennrove.exe\" /?", {"c:\\program files\\pennrove.exe", "/?"}},
      {"a \"\" b", {"a", "", "b"}},
      {"\"\"", {""}},
      {"/VALUE-title:\"Head of\" Sales", {"/VALUE-title:Head of", "Sales"}},
      {"x\"y z\"w", {"xy zw"}},
      {"\"unterminated quote", {"unterminated quote"}},
      {"a\\\\\"b c\"", {"a\\\\b c"}},  // backslashes are plain characters
      {"a\x01" "b", {"a", "b"}},          // every code up to 32 separates
  };
  for (const auto& [line, expected] : cases) {
    EXPECT_EQ(platform::SplitCommandLine(line), expected) << line;
  }
}

}  // namespace
