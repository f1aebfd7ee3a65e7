// The POSIX registry store: registry-export files below the application-data folder,
// read and written as text (what every registry must do is in
// registry_contract_test.cpp).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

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

  // A key of the current user's store as a fresh registry opens it.
  std::unique_ptr<platform::RegistryKey> Open(const std::string& path) {
    registry_ = platform::OpenUserRegistry();
    return registry_->Open(RegistryRoot::CurrentUser, path);
  }

  DataHome home_;
  std::unique_ptr<Registry> registry_;
};

TEST_F(RegistryStore, ReadsEveryKindOfValue) {
  WriteStore(kExport);
  auto key = Open("\\Software\\Tamsworth");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->ReadString(""), "default text");
  EXPECT_EQ(key->ReadString("Path"), "C:\\Program Files\\Pennrove\\");
  EXPECT_EQ(key->ReadString("Quote"), "say \"hi\"");
  EXPECT_EQ(key->ReadInteger("Count"), 42);
  EXPECT_EQ(key->ReadInteger("Negative"), -1);
  EXPECT_FALSE(key->ValueExists("Missing"));

  key = Open("\\software\\TAMSWORTH\\binary\\");
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(key->ReadBinary("blob"), Bytes({'a', 0, 'c', 0, 'm', 0, 'e', 0, 0, 0}));
  EXPECT_EQ(key->ReadBinary("Long").size(), 32u);
  EXPECT_EQ(key->ReadBinary("Long")[31], '\x1f');
  EXPECT_EQ(key->ReadBinary("Empty"), "");
  EXPECT_EQ(key->ReadString("Expand"), "%APPDATA%") << "expandable text is UTF-16LE in the export";
}

// Changes reach the file only through Save, all in one replacement; what the run did
// not touch keeps its meaning.
TEST_F(RegistryStore, SaveWritesTheChangesOnceAndKeepsEverythingElse) {
  WriteStore(kExport);
  const auto key = Open("\\Software\\Tamsworth");
  ASSERT_NE(key, nullptr);
  key->WriteString("Quote", "back\\slash \"and\" quote");
  key->WriteBinary("New", Bytes({1, 0, 0xff}));
  EXPECT_TRUE(key->DeleteValue("count"));
  EXPECT_FALSE(key->DeleteValue("Count"));
  key->WriteString("", "new default");
  EXPECT_EQ(ReadFile(UserFile()), kExport) << "nothing is written before Save";
  registry_->Save();

  // The same changes made by hand to the export give the same store.
  std::string expected = kExport;
  expected.replace(expected.find("\"say \\\"hi\\\"\""), 12, "\"back\\\\slash \\\"and\\\" quote\"");
  expected.erase(expected.find("\"Count\""), std::string("\"Count\"=dword:0000002a\n").size());
  expected.replace(expected.find("\"default text\""), 14, "\"new default\"");
  expected.insert(expected.find("; a comment"), "\"New\"=hex:01,00,ff\n");
  EXPECT_EQ(ParseStore(ReadFile(UserFile())), ParseStore(expected));
}

// Text with line breaks (a template folder's name in the rules record, say) goes as
// its REG_SZ bytes, so that the store reads back whole: a raw line break would split the
// value and make the store unreadable for every later run.
TEST_F(RegistryStore, TextWithLineBreaksReadsBack) {
  WriteStore(kExport);
  const std::vector<std::string> texts = {"two\nlines*", "carriage\rreturn", "both\r\n", "\n", "Łódź\nZoë"};
  auto key = Open("\\Software\\Tamsworth");
  ASSERT_NE(key, nullptr);
  for (std::size_t i = 0; i < texts.size(); ++i) key->WriteString("Text" + std::to_string(i), texts[i]);
  registry_->Save();
  const std::string stored = ReadFile(UserFile());
  EXPECT_NE(stored.find("\"Text0\"=hex(1):74,00,77,00,6f,00,0a,00"), std::string::npos) << stored;
  key = Open("\\Software\\Tamsworth");
  ASSERT_NE(key, nullptr);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::string name = "Text" + std::to_string(i);
    EXPECT_EQ(key->ValueType(name), platform::RegistryValueType::Text) << name;
    EXPECT_EQ(key->ReadString(name), texts[i]) << name;
  }
  EXPECT_EQ(key->ReadString("Path"), "C:\\Program Files\\Pennrove\\") << "the rest as it was";
}

// A store many times larger than the pieces it is written in, and large enough for its
// memory to be readied in one step, comes back whole: every key with its values,
// wrapped binary data included, as FormatRegFile writes it at once.
TEST_F(RegistryStore, LargeStoreReadsAndWritesWhole) {
  std::string blob;  // 30 bytes, wrapped over two lines when written
  for (int b = 0; b < 30; ++b) blob += (b == 0 ? "" : ",") + std::string(b % 2 ? "ff" : "0a");
  std::string text = "Windows Registry Editor Version 5.00\n\n";
  for (int i = 0; i < 8000; ++i) {
    text += "[HKEY_CURRENT_USER\\Software\\Accounts\\" + std::to_string(i) + "]\n\"Email\"=\"user" +
            std::to_string(i) + "@corp.example\"\n\"Blob\"=hex:" + blob + "\n\n";
  }
  WriteStore(text);
  const platform::RegFile before = ParseStore(text);
  ASSERT_GT(text.size(), 1024u * 1024);
  ASSERT_EQ(before.keys.size(), 8000u);

  const auto last = Open("\\Software\\Accounts\\7999");
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(last->ReadString("Email"), "user7999@corp.example");
  last->WriteString("New Signature", "acme");
  registry_->Save();

  platform::RegFile expected = before;
  platform::RegValue signature;
  signature.name = "New Signature";
  signature.text = "acme";
  expected.keys.back().values.push_back(signature);
  const std::string written = ReadFile(UserFile());
  EXPECT_EQ(ParseStore(written), expected);
  EXPECT_EQ(written, platform::FormatRegFile(expected)) << "written in pieces as formatted whole";
}

TEST_F(RegistryStore, KeysOfAMissingOrUnchangedStoreAreNeverWritten) {
  EXPECT_EQ(Open("\\Software"), nullptr) << "no store file means no keys";
  registry_->Save();
  EXPECT_FALSE(std::filesystem::exists(UserFile().parent_path()));

  WriteStore(kExport);
  EXPECT_NE(Open("\\Software"), nullptr) << "a key above a listed key exists";
  EXPECT_EQ(Open("\\Software\\Tamsworth\\Missing"), nullptr);
  EXPECT_EQ(registry_->Open(RegistryRoot::ClassesRoot, "\\Software\\Tamsworth"), nullptr)
      << "each root has its own file";
  const auto key = registry_->Open(RegistryRoot::CurrentUser, "\\Software\\Tamsworth\\Binary");
  ASSERT_NE(key, nullptr);
  EXPECT_FALSE(key->DeleteValue("Missing"));
  registry_->Save();
  EXPECT_EQ(ReadFile(UserFile()), kExport) << "a run that changes nothing leaves the file alone";
  EXPECT_FALSE(std::filesystem::exists(home_.RegistryFile("HKEY_CLASSES_ROOT")));
}

TEST_F(RegistryStore, StoreLiesInTheDataFolderElseBelowHome) {
  const std::string store = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Here]\n";
  WriteFile(home_.home() / ".local/share/pennrove/registry/HKEY_CURRENT_USER.reg", store);
  EXPECT_EQ(Open("\\Software\\Here"), nullptr) << "XDG_DATA_HOME comes first";
  for (const char* data : std::initializer_list<const char*>{"", nullptr}) {
    data == nullptr ? unsetenv("XDG_DATA_HOME") : setenv("XDG_DATA_HOME", data, 1);
    EXPECT_NE(Open("\\Software\\Here"), nullptr);
  }
  unsetenv("HOME");
  EXPECT_THROW(Open("\\Software\\Here"), std::runtime_error);
}

// A store that cannot be read stops the run, naming the file and why, and is left
// as it is; so is a registry folder that a file stands in for.
TEST_F(RegistryStore, StoreThatCannotBeReadNamesTheFileAndIsLeftAlone) {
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
      {head + "[HKEY_CURRENT_USER\\\\]\n", "line 4"},
      {head + "[HKEY_CURRENT_USER\\Software\\\\Tamsworth]\n", "line 4"},
      {head + "[HKEY_CURRENT_USER\\Software\\]\n", "line 4"},
      {head + "stray text\n", "line 4"},
      {"Windows Registry Editor Version 5.00\n\"A\"=\"before any key\"\n", "line 2"},
      {"REGEDIT 5\n", "line 1"},
      {"", "line 1"},
  };
  for (const auto& [content, line] : cases) {
    WriteStore(content);
    const std::string prefix = "Malformed registry file " + UserFile().string() + ", " + line + ": ";
    try {
      Open("\\Software\\Tamsworth");
      ADD_FAILURE() << "accepted: " << content;
    } catch (const std::runtime_error& failure) {
      EXPECT_TRUE(std::string(failure.what()).starts_with(prefix)) << failure.what();
    }
    EXPECT_EQ(ReadFile(UserFile()), content);
  }

  std::filesystem::remove_all(UserFile().parent_path());
  WriteFile(UserFile().parent_path(), "a file where the registry folder belongs");
  try {
    Open("\\Software\\Tamsworth");
    ADD_FAILURE() << "a registry folder that is a file was read as an empty store";
  } catch (const std::runtime_error& failure) {
    EXPECT_EQ(std::string(failure.what()),
              "Cannot read the registry file " + UserFile().string() + ": Not a directory");
  }
  EXPECT_EQ(ReadFile(UserFile().parent_path()), "a file where the registry folder belongs");
}

// The save fails at its last step, the replacement (a folder now stands where the
// file was): the failure names the file, and what stands there is left as it was.
TEST_F(RegistryStore, FailedSaveNamesTheFileAndLeavesWhatIsThere) {
  WriteStore(kExport);
  const auto key = Open("\\Software\\Tamsworth");
  ASSERT_NE(key, nullptr);
  key->WriteString("Path", "x");
  std::filesystem::remove(UserFile());
  WriteFile(UserFile() / "inside", "kept");
  try {
    registry_->Save();
    ADD_FAILURE() << "the save replaced a folder";
  } catch (const std::runtime_error& failure) {
    EXPECT_TRUE(std::string(failure.what())
                    .starts_with("Cannot write the registry file " + UserFile().string() + ": "))
        << failure.what();
  }
  EXPECT_EQ(ReadFile(UserFile() / "inside"), "kept");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(UserFile().parent_path()),
                          std::filesystem::directory_iterator()),
            1)
      << "no temporary file is left behind";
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
