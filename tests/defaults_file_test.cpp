// The defaults file: its section "DefaultValues" by the private-profile rules, in every
// encoding an administrator's editor may save it in, read once per run.
#include "signature/defaults_file.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_dir.h"
#include "text/utf8.h"

namespace {

const std::string kLongValue(3000, 'v');

const std::string kRules =
    "[Other]\n"
    "company=from another section\n"
    "fax=1\n"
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
    "novalue\n"
    "novalue=a later line of a name without value\n"
    "long=" +
    kLongValue +
    "\n"
    "url=https://corp.example/?a=b\n"
    "[DefaultValues]\n"
    "later=a second section of the name is not read\n";

// `text` with each "\n" replaced by `lineEnd`, after `start`.
std::string Written(const std::string& start, const std::string& text, const std::string& lineEnd) {
  std::string file = start;
  for (const char c : text) file += c == '\n' ? lineEnd : std::string(1, c);
  return file;
}

TEST(DefaultsFile, ReadsSectionDefaultValuesByTheProfileRules) {
  const std::pair<std::string, std::string> cases[] = {
      {"company", "Tamsworth Ltd"},
      {"COMPANY", "Tamsworth Ltd"},
      {"fax", ""},
      {"telephoneNumber", ""},
      {"quoted", "  spaced  "},
      {"single", "it"},
      {"mismatched", "\"it'"},
      {"twice", "\"it\""},
      {"inner", "a \"b\" c"},
      {"empty", ""},
      {"novalue", ""},
      {"long", kLongValue.substr(0, 2047)},
      {"url", "https://corp.example/?a=b"},
      {"later", ""},
      {"missing", ""},
  };
  const std::pair<const char*, std::string> layouts[] = {
      {"LF", Written("", kRules, "\n")},
      {"CR LF", Written("", kRules, "\r\n")},
      {"CR", Written("", kRules, "\r")},
      {"UTF-8 mark", Written("\xEF\xBB\xBF", kRules, "\r\n")}};
  for (const auto& [layout, content] : layouts) {
    SCOPED_TRACE(layout);
    TempDir folder;
    WriteFile(folder.sub("Pennrove.ini"), content);
    const TDefaultsFile defaults(folder.sub("Pennrove.ini"));
    for (const auto& [name, expected] : cases) EXPECT_EQ(defaults.Read(name), expected) << name;
  }
}

// `text` (UTF-8) as UTF-16 bytes after their byte-order mark.
std::string Utf16File(const std::string& text, bool bigEndian) {
  std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  const std::u16string units = text::DecodeUtf8(text).value();
  for (const char16_t unit : units) {
    const char low = static_cast<char>(unit & 0xFF);
    const char high = static_cast<char>(unit >> 8);
    out += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return out;
}

// The same rule as for 8-bit templates: UTF-8 when the whole file is valid UTF-8,
// with or without a mark, else the file code page (Windows-1252 on POSIX).
TEST(DefaultsFile, ReadsEveryEncodingOfTheFile) {
  const std::string lodz = "\xC5\x81\xC3\xB3\x64\xC5\xBA";  // Łódź in UTF-8
  const std::string moscow = "\xD0\x9C\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0";
  struct Case {
    const char* what;
    std::string content;
    std::string expected;  // the value of "l", UTF-8
  };
  const Case cases[] = {
      {"UTF-8 without a mark", "[DefaultValues]\r\nl=" + lodz + "\r\n", lodz},
      {"UTF-8 with a mark", "\xEF\xBB\xBF[DefaultValues]\r\nl=" + moscow + "\r\n", moscow},
      {"code page text", "[DefaultValues]\r\nl=Caf\xE9 \x80\r\n", "Caf\xC3\xA9 \xE2\x82\xAC"},
      {"UTF-16 little-endian", Utf16File("[DefaultValues]\r\nl=" + lodz + "\r\n", false), lodz},
      {"UTF-16 big-endian", Utf16File("[DefaultValues]\r\nl=" + moscow + "\r\n", true), moscow},
  };
  for (const Case& c : cases) {
    TempDir folder;
    WriteFile(folder.sub("Pennrove.ini"), c.content);
    EXPECT_EQ(TDefaultsFile(folder.sub("Pennrove.ini")).Read("l"), c.expected) << c.what;
  }
}

TEST(DefaultsFile, IsReadOnceWhenMade) {
  TempDir folder;
  const std::string path = folder.sub("Pennrove.ini");
  EXPECT_EQ(TDefaultsFile(path).Read("company"), "") << "the file need not exist";
  WriteFile(path, "[DefaultValues]\r\ncompany=Tamsworth Ltd\r\n");
  const TDefaultsFile defaults(path);
  EXPECT_EQ(defaults.Path(), path);
  std::filesystem::remove(path);
  EXPECT_EQ(defaults.Read("company"), "Tamsworth Ltd") << "answered from what was read when made";
}

// A settings file that is no file, or far too large, is an error naming it, never a
// read that hangs or fills memory; the rules file is read by the same reader.
TEST(DefaultsFile, OnlyARegularFileOfAtMost16MbIsRead) {
  TempDir folder;
  const std::string path = folder.sub("Pennrove.ini");
  std::filesystem::create_directories(path);
  EXPECT_THROW(
      try { TDefaultsFile defaults(path); } catch (const std::runtime_error& failure) {
        EXPECT_EQ(std::string(failure.what()), path + " is a folder, not a file");
        throw;
      },
      std::runtime_error);
  std::filesystem::remove(path);
  WriteFile(path, "[DefaultValues]\r\ncompany=Big\r\n");
  std::filesystem::resize_file(path, kMaxSettingsFileBytes);
  EXPECT_EQ(TDefaultsFile(path).Read("company"), "Big") << "16 MB is allowed";
  std::filesystem::resize_file(path, kMaxSettingsFileBytes + 1);
  EXPECT_THROW(
      try { TDefaultsFile defaults(path); } catch (const std::runtime_error& failure) {
        EXPECT_EQ(std::string(failure.what()), path + " is larger than 16 MB");
        throw;
      },
      std::runtime_error);
}

}  // namespace
