#include <gtest/gtest.h>

#include "support/command_line_join.h"
#include "text/command_line_split.h"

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
      {"a\x01"
       "b",
       {"a", "b"}},  // every code up to 32 separates
  };
  for (const auto& [line, expected] : cases) {
    EXPECT_EQ(text::SplitCommandLine(line), expected) << line;
  }
}

// The tests' joiner writes what the splitting rule reads back.
TEST(JoinCommandLine, SplitsBackIntoTheSameArguments) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {""},
      {"pennrove.exe", "", ""},
      {"c:\\program files\\pennrove.exe", "/PATH:c:\\my sigs\\acme\\", "/APPLY"},
      {"tab\there", "new\nline", std::string("nul\0byte", 8), "\x01", " "},
      {"back\\\\slashes\\", "/VALUE-title:Head of Sales"},
  };
  for (const auto& arguments : cases) {
    EXPECT_EQ(text::SplitCommandLine(JoinCommandLine(arguments)), arguments) << JoinCommandLine(arguments);
  }
  EXPECT_THROW(JoinCommandLine({"a", "say \"hi\""}), std::invalid_argument);
}

}  // namespace
