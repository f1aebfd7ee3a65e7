// The contract of letter case beyond ASCII (platform/letter_case.h), the same for both
// builds: Windows maps through the system, POSIX through the program's own table.
#include <gtest/gtest.h>

#include <string>

#include "platform/letter_case.h"

namespace {

constexpr std::size_t kNoMatch = std::string_view::npos;

TEST(LetterCaseContract, UpperCaseFormOfOneCharacter) {
  const std::pair<char32_t, char32_t> cases[] = {
      {U'a', U'A'},
      {U'Z', U'Z'},
      {U'1', U'1'},
      {U'\u00E9', U'\u00C9'},          // Latin-1
      {U'\u00F7', U'\u00F7'},          // the division sign between the Latin-1 letters
      {U'\u00FF', U'\u0178'},          // y with diaeresis: its capital lies outside Latin-1
      {U'\u0142', U'\u0141'},          // Polish l with stroke
      {U'\u017A', U'\u0179'},          // z with acute: pairs run odd to even here
      {U'\u017F', U'\u017F'},          // long s: S is the capital of s
      {U'\u0131', U'\u0131'},          // dotless i: I is the capital of i
      {U'\u00DF', U'\u00DF'},          // sharp s: its capital is two letters, so it stays
      {U'\u03C3', U'\u03A3'},          // Greek sigma
      {U'\u03C2', U'\u03C2'},          // final sigma: Σ is the capital of σ
      {U'\u03AC', U'\u0386'},          // alpha with tonos
      {U'\u0434', U'\u0414'},          // Cyrillic de
      {U'\u0451', U'\u0401'},          // Cyrillic io
      {U'\u0491', U'\u0490'},          // Ukrainian ghe with upturn
      {U'\u0565', U'\u0535'},          // Armenian
      {U'\u4E2D', U'\u4E2D'},          // no case
      {U'\U00010428', U'\U00010428'},  // Deseret: above U+FFFF nothing changes
  };
  for (const auto& [c, upper] : cases) {
    EXPECT_EQ(static_cast<std::uint32_t>(platform::UpperCaseLetter(c)), static_cast<std::uint32_t>(upper))
        << std::hex << static_cast<std::uint32_t>(c);
    EXPECT_EQ(static_cast<std::uint32_t>(platform::UpperCaseLetter(upper)), static_cast<std::uint32_t>(upper))
        << "an upper-case letter stays: " << std::hex << static_cast<std::uint32_t>(upper);
  }
}

TEST(LetterCaseContract, PrefixIsMatchedCharacterByCharacter) {
  const std::tuple<std::string, std::string, std::size_t> cases[] = {
      {"Podpis \u0141\u00F3d\u017A.htm", "podpis \u0142\u00D3d\u017A", 14},
      {"\u041F\u043E\u0434\u043F\u0438\u0441\u044C.txt", "\u043F\u041E\u0414\u041F\u0418\u0421\u042C", 14},
      {"\u03A5\u03C0\u03BF\u03B3\u03C1\u03B1\u03C6\u03AE", "\u03C5\u03A0\u039F\u0393\u03A1\u0391\u03A6\u0389",
       16},
      {"\u023Acme", "\u2C65C", 3},  // A with stroke: 2 bytes, its small letter 3
      {"acme", "", 0},
      {"", "", 0},
      {"acme", "acme2", kNoMatch},
      {"\u0141odz", "lodz", kNoMatch},  // a stroke is no letter case
      {"stra\u00DFe", "STRASSE", kNoMatch},
      {"\xC5", "\xC5", 1},               // a cut-off sequence matches itself
      {"\xC5\x81", "\xC5", kNoMatch},    // ... but not the start of a whole one
      {"\xE9t\xE9", "\xC9t", kNoMatch},  // a lone byte is no letter
      {"\xE9t\xE9", "\xE9T", 2},
  };
  for (const auto& [text, prefix, length] : cases) {
    EXPECT_EQ(platform::PrefixLengthIgnoringCase(text, prefix), length) << text << " / " << prefix;
  }
}

TEST(LetterCaseContract, EqualTextsIgnoreOnlyLetterCase) {
  const std::tuple<std::string, std::string, bool> cases[] = {
      {"Podpis \u0141\u00F3d\u017A", "PODPIS \u0141\u00D3D\u0179", true},
      {"\u0394\u03CC\u03BE\u03B1", "\u03B4\u038C\u039E\u0391", true},
      {"acme", "acme ", false},
      {"acme ", "acme", false},
      {"\u00E9", "e", false},
      {"", "", true},
  };
  for (const auto& [a, b, equal] : cases) {
    EXPECT_EQ(platform::EqualIgnoringCase(a, b), equal) << a << " / " << b;
    EXPECT_EQ(platform::EqualIgnoringCase(b, a), equal) << b << " / " << a;
  }
}

// Folded texts are the same bytes exactly when the texts compare equal, for every pair
// of a table that holds letters whose forms differ in length, letters without a
// single-letter capital, characters above U+FFFF and bytes that are no UTF-8.
TEST(LetterCaseContract, FoldedTextsAreEqualExactlyWhenTheTextsAre) {
  EXPECT_EQ(platform::FoldedCase("Podpis \u0141\u00F3d\u017A"), "PODPIS \u0141\u00D3D\u0179");
  const std::string texts[] = {
      "Sales Team",
      "SALES TEAM",
      "sales team ",
      "\u0394\u03CC\u03BE\u03B1",
      "\u03B4\u038C\u039E\u0391",
      "\u023A",
      "\u2C65",
      "\u00DF",
      "SS",
      "\u017F",
      "s",
      "S",
      "\u0131",
      "i",
      "I",
      "\U00010400",
      "\U00010428",
      "\xC3",
      "\xC3"
      "a",
      "\xC3"
      "A",
      "\xC3\xA9",
      "\u00C9",
      "\xFF",
      "\u00FF",
      "\xE2\x82",
      "\xED\xA0\x80",
      "",
  };
  for (const std::string& a : texts) {
    for (const std::string& b : texts) {
      EXPECT_EQ(platform::FoldedCase(a) == platform::FoldedCase(b), platform::EqualIgnoringCase(a, b))
          << a << " / " << b;
    }
  }
}

// Wildcards as in Windows file names: the rules file's account patterns and the file
// operations' sources both match by them.
TEST(LetterCaseContract, WildcardsMatchAsInWindowsFileNames) {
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
