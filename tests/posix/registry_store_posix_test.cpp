// The POSIX registry store: registry-export files below the application-data folder,
// read and written as text (what every registry must do is in
// registry_contract_test.cpp).
#include <gtest/gtest.h>
#include <stdlib.h>

#include "platform/posix/reg_file.h"
#include "platform/registry.h"
#include "support/posix/data_home.h"

namespace {

using platform::Registry;
using platform::RegistryRoot;

const std::string kExport = R"(Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Tamsworth]
@="default text"
"Path"="C:\\Program Files\\Pennrove\\"
"Quote"="say \"hi\""
"Count"=dword:0000002a
"Negative"=dword:ffffffff

; a comment regedit never writes, but people do
[HKEY_CURRENT_USER\Software\Tamsworth\Binary]
"Blob"=hex:61,00,63,00,6d,00,65,00,00,00
"Long"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,16,17,\
  18,19,1a,1b,1c,1d,1e,1f
"Expand"=hex(2):25,00,41,00,50,00,50,00,44,00,41,00,54,00,41,00,25,00,00,00
"Multi"=hex(7):61,00,00,00,62,00,00,00,00,00
"Empty"=hex:

[HKEY_CURRENT_USER\Software\Other]
"Kept"="untouched"
)";

std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out += static_cast<char>(b);
  return out;
}

platform::RegFile ParseStore(const std::string& text) {
  return platform::ParseRegFile(text, "HKEY_CURRENT_USER", "store");
}

class RegistryStore : public testing::Test {
 protected:
  std::filesystem::path UserFile() const { return home_.RegistryFile("HKEY_CURRENT_USER"); }
  void WriteStore(const std::string& text) const { WriteFile(UserFile(), text); }

  DataHome home_;
  Registry registry_;
};

TEST_F(RegistryStore, ReadsEveryKindOfValue) {
  WriteStore(kExport);
  ASSERT_TRUE(registry_.OpenKey("\\Software\\Tamsworth"));
  EXPECT_EQ(registry_.ReadString(""), "default text");
  EXPECT_EQ(registry_.ReadString("Path"), "C:\\Program Files\\Pennrove\\");
  EXPECT_EQ(registry_.ReadString("Quote"), "say \"hi\"");
  EXPECT_EQ(registry_.ReadInteger("Count"), 42);
  EXPECT_EQ(registry_.ReadInteger("Negative"), -1);
  EXPECT_FALSE(registry_.ValueExists("Missing"));

  ASSERT_TRUE(registry_.OpenKey("\\software\\TAMSWORTH\\binary\\"));
  EXPECT_EQ(registry_.ReadBinary("blob"), Bytes({'a', 0, 'c', 0, 'm', 0, 'e', 0, 0, 0}));
  EXPECT_EQ(registry_.ReadBinary("Long").size(), 32u);
  EXPECT_EQ(registry_.ReadBinary("Long")[31], '\x1f');
  EXPECT_EQ(registry_.ReadBinary("Empty"), "");
  EXPECT_EQ(registry_.ReadString("Expand"), "%APPDATA%") << "expandable text is UTF-16LE in the export";
}

TEST_F(RegistryStore, WritesAndDeletesKeepEverythingElse) {
  WriteStore(kExport);
  ASSERT_TRUE(registry_.OpenKey("\\Software\\Tamsworth"));
  registry_.WriteString("Quote", "back\\slash \"and\" quote");
  registry_.WriteBinary("New", Bytes({1, 0, 0xff}));
  EXPECT_TRUE(registry_.DeleteValue("count"));
  EXPECT_FALSE(registry_.DeleteValue("Count"));
  registry_.WriteString("", "new default");

  // The same changes made by hand to the export give the same store.
  std::string expected = kExport;
  expected.replace(expected.find("\"say \\\"hi\\\"\""), 12, "\"back\\\\slash \\\"and\\\" quote\"");
  expected.erase(expected.find("\"Count\""), std::string("\"Count\"=dword:0000002a\n").size());
  expected.replace(expected.find("\"default text\""), 14, "\"new default\"");
  expected.insert(expected.find("; a comment"), "\"New\"=hex:01,00,ff\n");
  EXPECT_EQ(ParseStore(ReadFile(UserFile())), ParseStore(expected));

  // What was written reads back through a new accessor.
  Registry again;
  ASSERT_TRUE(again.OpenKey("\\Software\\Tamsworth"));
  EXPECT_EQ(again.ReadString("Quote"), "back\\slash \"and\" quote");
  EXPECT_EQ(again.ReadBinary("New"), Bytes({1, 0, 0xff}));
  ASSERT_TRUE(again.OpenKey("\\Software\\Tamsworth\\Binary"));
  EXPECT_EQ(again.ReadBinary("Long").size(), 32u);
}

TEST_F(RegistryStore, KeysAreOpenedNeverCreated) {
  EXPECT_FALSE(registry_.OpenKey("\\Software")) << "no store file means no keys";
  WriteStore(kExport);
  EXPECT_TRUE(registry_.OpenKey("\\Software")) << "a key above a listed key exists";
  EXPECT_FALSE(registry_.OpenKey("\\Software\\Tamsworth\\Missing"));
  EXPECT_FALSE(registry_.OpenKey("\\Software\\Tams"));
  EXPECT_THROW(registry_.WriteString("x", "y"), std::runtime_error) << "a failed open leaves no key open";

  registry_.SetRoot(RegistryRoot::ClassesRoot);
  EXPECT_FALSE(registry_.OpenKey("\\Software\\Tamsworth")) << "each root has its own file";
  const std::string before = ReadFile(UserFile());
  registry_.SetRoot(RegistryRoot::CurrentUser);
  ASSERT_TRUE(registry_.OpenKey("\\Software\\Tamsworth\\Binary"));
  EXPECT_FALSE(registry_.DeleteValue("Missing"));
  EXPECT_EQ(ReadFile(UserFile()), before) << "deleting nothing leaves the file alone";
}

TEST_F(RegistryStore, StoreLiesInTheDataFolderElseBelowHome) {
  const std::string store = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Here]\n";
  WriteFile(home_.home() / ".local/share/pennrove/registry/HKEY_CURRENT_USER.reg", store);
  EXPECT_FALSE(registry_.OpenKey("\\Software\\Here")) << "XDG_DATA_HOME comes first";
  for (const char* data : std::initializer_list<const char*>{"", nullptr}) {
    data == nullptr ? unsetenv("XDG_DATA_HOME") : setenv("XDG_DATA_HOME", data, 1);
    EXPECT_TRUE(registry_.OpenKey("\\Software\\Here"));
  }
  unsetenv("HOME");
  EXPECT_THROW(registry_.OpenKey("\\Software\\Here"), std::runtime_error);
}

TEST_F(RegistryStore, ReopeningReadsChangesMadeInBetween) {
  WriteStore(kExport);
  ASSERT_TRUE(registry_.OpenKey("\\Software\\Other"));
  WriteStore(
      "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Other]\n\"Kept\"=\"changed\"\n");
  ASSERT_TRUE(registry_.OpenKey("\\Software\\Other"));
  EXPECT_EQ(registry_.ReadString("Kept"), "changed");
}

TEST_F(RegistryStore, MalformedStoreNamesFileAndLineAndIsLeftAlone) {
  const std::string head =
      "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Tamsworth]\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {head + "\"A\"=dword:1234567890\n", "line 4"},
      {head + "\"A\"=\"no closing quote\n", "line 4"},
      {head + "\"A\"=\"bad \\n escape\"\n", "line 4"},
      {head + "\"A\"=hex:61,zz\n", "line 4"},
      {head + "\"A\"=hex:61,\\\n", "line 4"},
      {head + "\"A\"=sz:text\n", "line 4"},
      {head + "\"A\"=-\n", "line 4"},
      {head + "\n[HKEY_CURRENT_USER\\Software\n", "line 5"},
      {head + "[HKEY_LOCAL_MACHINE\\Software]\n", "line 4"},
      {head + "[-HKEY_CURRENT_USER\\Software\\Tamsworth]\n", "line 4"},
      {head + "stray text\n", "line 4"},
      {"Windows Registry Editor Version 5.00\n\"A\"=\"before any key\"\n", "line 2"},
      {"REGEDIT 5\n", "line 1"},
      {"", "line 1"},
  };
  for (const auto& [content, line] : cases) {
    WriteStore(content);
    try {
      registry_.OpenKey("\\Software\\Tamsworth");
      ADD_FAILURE() << "accepted: " << content;
    } catch (const std::runtime_error& failure) {
      const std::string message = failure.what();
      EXPECT_NE(message.find("Malformed registry file " + UserFile().string() + ", " + line + ": "),
                std::string::npos)
          << message;
    }
    EXPECT_EQ(ReadFile(UserFile()), content);
  }
}

TEST_F(RegistryStore, WritingAfterTheStoreTurnedMalformedFailsAndChangesNothing) {
  WriteStore(kExport);
  ASSERT_TRUE(registry_.OpenKey("\\Software\\Tamsworth"));
  const std::string broken = kExport + "garbage\n";
  WriteStore(broken);
  EXPECT_THROW(registry_.WriteString("Path", "x"), std::runtime_error);
  EXPECT_EQ(ReadFile(UserFile()), broken);
}

TEST(RegFile, FormattedStoreReadsBackAsTheSameStore) {
  const platform::RegFile parsed = ParseStore(kExport);
  ASSERT_EQ(parsed.keys.size(), 3u);
  EXPECT_EQ(ParseStore(platform::FormatRegFile(parsed)), parsed);

  // Long binary data is wrapped the way regedit wraps it.
  for (const std::string& line : [&] {
         std::vector<std::string> lines;
         std::string text = platform::FormatRegFile(parsed);
         for (std::size_t start = 0, end; start < text.size(); start = end + 1) {
           end = text.find('\n', start);
           lines.push_back(text.substr(start, end - start));
         }
         return lines;
       }()) {
    EXPECT_LE(line.size(), 80u) << line;
  }
}

TEST(RegFile, RepeatedKeysAndValuesMergeAsAnImportWould) {
  const platform::RegFile parsed = ParseStore(
      "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\A]\n\"x\"=\"1\"\n"
      "[hkey_current_user\\a]\n\"X\"=\"2\"\n\"y\"=\"3\"\n");
  ASSERT_EQ(parsed.keys.size(), 1u);
  ASSERT_EQ(parsed.keys[0].values.size(), 2u);
  EXPECT_EQ(parsed.keys[0].values[0].text, "2");
}

}  // namespace
