// pennrove.exe end to end with names and values outside the ASCII range, under whichever
// ANSI code page the test runs (the suite runs these tests under 1252, 1250 and 1251):
// a program folder and a user profile whose names hold characters the code page lacks,
// a signature name with characters inside and outside it, values from a switch, the
// directory and the defaults file in each file form, and templates in code pages other
// than the machine's and in UTF-16.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/file_system.h"
#include "platform/win32/wide_text.h"
#include "support/run_program.h"
#include "support/slapd_server.h"
#include "support/temp_dir.h"
#include "support/win32/ansi_text.h"
#include "support/win32/registry_keys.h"

namespace {

using platform::FileSystemPath;
using platform::win32::Utf8;
using platform::win32::Wide;

const std::string kProfileAccount =
    "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles\\OUTLOOK\\"
    "9375CFF0413111d3B88A00104B2A6676\\00000001";
const std::string kMailSettings = "Software\\Microsoft\\Office\\16.0\\Common\\MailSettings";
const std::string kShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// Š is in 1252 and 1250, Ł in 1250, ó in 1252 and 1250, the Cyrillic in 1251: every
// code page holds some of the name and lacks some of it.
const std::string kName =
    "\xC5\xA0"
    "1 \xC5\x81\xC3\xB3"
    "d\xC5\xBA \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD";
const std::string kTitle = "\xC5\x81ukasz \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD";  // Łukasz Иван
// From the defaults file, for an attribute the directory entry lacks.
const std::string kCompany = "Soci\xC3\xA9t\xC3\xA9 {\xD0\x98} & Co";  // Société {И} & Co

// The test user's application-data folder pointed at `folder` for the life of a test
// (the shell reads the folder from the user's shell-folder settings), and put back.
class ScopedApplicationData {
 public:
  explicit ScopedApplicationData(const std::string& folder) {
    if (RegOpenKeyExW(HKEY_CURRENT_USER, Wide(kShellFolders).c_str(), 0, KEY_READ | KEY_WRITE, &key_) != 0) {
      throw std::runtime_error("cannot open the user's shell folders");
    }
    DWORD size = sizeof old_;
    hadOld_ =
        RegQueryValueExW(key_, L"AppData", nullptr, &oldType_, reinterpret_cast<BYTE*>(old_), &size) == 0;
    oldSize_ = size;
    const std::wstring wide = Wide(folder);
    RegSetValueExW(key_, L"AppData", 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                   static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)));
  }
  ~ScopedApplicationData() {
    if (hadOld_) {
      RegSetValueExW(key_, L"AppData", 0, oldType_, reinterpret_cast<const BYTE*>(old_), oldSize_);
    } else {
      RegDeleteValueW(key_, L"AppData");
    }
    RegCloseKey(key_);
  }
  ScopedApplicationData(const ScopedApplicationData&) = delete;
  ScopedApplicationData& operator=(const ScopedApplicationData&) = delete;

 private:
  HKEY key_ = nullptr;
  wchar_t old_[1024] = {};
  DWORD oldType_ = REG_SZ;
  DWORD oldSize_ = 0;
  bool hadOld_ = false;
};

std::wstring ReadText(HKEY root, const std::string& path, const wchar_t* name) {
  wchar_t buffer[512] = {};
  DWORD size = sizeof buffer - sizeof(wchar_t);
  if (RegGetValueW(root, Wide(path).c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) != 0) return L"-";
  return buffer;
}

std::string ReadBinary(HKEY root, const std::string& path, const wchar_t* name) {
  char buffer[512] = {};
  DWORD size = sizeof buffer;
  if (RegGetValueW(root, Wide(path).c_str(), name, RRF_RT_REG_BINARY, nullptr, buffer, &size) != 0)
    return "-";
  return std::string(buffer, size);
}

class Win32TextRun : public testing::Test {
 protected:
  Win32TextRun() {
    version_.SetString("", "Outlook.Application.16");
    account_.SetDword("MAPI Provider", 5);
    // The program in a folder of its own, its defaults file beside it in UTF-16.
    std::filesystem::create_directories(FileSystemPath(programFolder_));
    std::filesystem::copy_file(PENNROVE_EXE, FileSystemPath(program_));
    WriteFile(FileSystemPath(programFolder_ + "\\Pennrove.ini"),
              "\xFF\xFE" + Utf16Bytes("[DefaultValues]\r\nfacsimileTelephoneNumber=" + kCompany + "\r\n"));
    std::filesystem::create_directories(FileSystemPath(appData_));
  }

  ProgramResult Run(const std::vector<std::string>& arguments) { return RunProgram(program_, arguments); }

  std::string File(const std::string& name) const { return ReadFile(FileSystemPath(signatures_ + name)); }

  TempDir root_;
  std::string programFolder_ = root_.str() + "\\Program \xC5\x81\xD0\x98";  // "Program ŁИ"
  std::string program_ = programFolder_ + "\\pennrove.exe";
  std::string appData_ = root_.str() + "\\\xC5\x81ukasz \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\\AppData";
  std::string signatures_ = appData_ + "\\microsoft\\signatures\\";
  ScopedApplicationData redirected_{appData_};
  ScopedRegistryKey version_{HKEY_CLASSES_ROOT, "Outlook.Application\\CurVer"};
  ScopedRegistryKey account_{HKEY_CURRENT_USER, kProfileAccount};
  ScopedRegistryKey mailSettings_{HKEY_CURRENT_USER, kMailSettings};
};

TEST_F(Win32TextRun, UpdateExtractAndRemoveKeepEveryCharacter) {
  if (const char* expected = std::getenv("PENNROVE_EXPECTED_ACP")) {
    ASSERT_EQ(std::to_string(GetACP()), expected) << "the locale did not set the ANSI code page";
  }
  const std::string templateFolder = root_.str() + "\\templates\\" + kName;
  WriteFile(FileSystemPath(templateFolder + "\\" + kName + ".htm"), "<p>%displayName% %title%</p>\n");
  WriteFile(FileSystemPath(templateFolder + "\\" + kName + ".rtf"),
            "{\\rtf1 %title% %facsimileTelephoneNumber% \n}\n");
  WriteFile(FileSystemPath(templateFolder + "\\" + kName + ".txt"), "%title% %facsimileTelephoneNumber%\n");
  WriteFile(FileSystemPath(signatures_ + kName + "2.htm"), "another signature");
  const std::string address = TestDirectory().Address();

  const ProgramResult update =
      Run({"/PATH:" + templateFolder, "/VALUE-title:" + kTitle, "/APPLY", "/FORCE", "/DOMAIN:" + address});
  EXPECT_EQ(update.exitCode, 0);
  ASSERT_GE(update.lines.size(), 7u);
  EXPECT_EQ(update.lines[6], Piped("Creating signature files in " + signatures_ + kName));
  EXPECT_EQ(update.lines[7], Piped("ReWriting " + kName + ".htm"));
  EXPECT_EQ(update.lines.back(), "Signature Applied");

  EXPECT_EQ(File(kName + ".htm"), "<p>Zo&#235; Current &#321;ukasz &#1048;&#1074;&#1072;&#1085;</p>\r\n");
  EXPECT_EQ(File(kName + ".rtf"),
            "{\\rtf1 \\u321?ukasz \\u1048?\\u1074?\\u1072?\\u1085? Soci\\u233?t\\u233? \\{\\u1048?\\} & Co "
            "\r\n}\r\n");
  EXPECT_EQ(File(kName + ".txt"), "\xFF\xFE" + Utf16Bytes(kTitle + " " + kCompany + "\r\n"));

  const std::string name16 = Utf16Bytes(kName) + std::string(2, '\0');
  EXPECT_EQ(ReadBinary(HKEY_CURRENT_USER, kProfileAccount, L"New Signature"), name16);
  EXPECT_EQ(ReadText(HKEY_CURRENT_USER, kMailSettings, L"NewSignature"), Wide(kName));

  const std::string out = root_.str() + "\\out \xD0\x98\\" + kName;
  const ProgramResult extract = Run({"/EXTRACT:" + kName, "/PATH:" + out});
  EXPECT_EQ(extract.exitCode, 0);
  EXPECT_EQ(extract.lines.back(), "Signature Extracted");
  for (const char* extension : {".htm", ".rtf", ".txt"}) {
    EXPECT_EQ(ReadFile(FileSystemPath(out + "\\" + kName + extension)), File(kName + extension)) << extension;
  }
  EXPECT_FALSE(std::filesystem::exists(FileSystemPath(out + "\\" + kName + "2.htm")));

  const ProgramResult remove = Run({"/DELETE:" + kName});
  EXPECT_EQ(remove.exitCode, 0);
  EXPECT_EQ(remove.lines.back(), "Signature Removed");
  ASSERT_GE(remove.lines.size(), 5u);
  EXPECT_EQ(remove.lines[4], Piped("Removing " + kName));
  for (const char* extension : {".htm", ".rtf", ".txt"}) {
    EXPECT_FALSE(std::filesystem::exists(FileSystemPath(signatures_ + kName + extension))) << extension;
  }
  EXPECT_EQ(File(kName + "2.htm"), "another signature");
  EXPECT_EQ(ReadBinary(HKEY_CURRENT_USER, kProfileAccount, L"New Signature"), "-");
}

// A template is read in the code page it declares, whatever the ANSI code page: the
// page and the rich text come back byte for byte, the plain text in the ANSI code page
// when that holds it, else as UTF-16; Word's Unicode page stays UTF-16.
TEST_F(Win32TextRun, TemplatesKeepTheirDeclaredCodePageOrUnicode) {
  const std::string address = TestDirectory().Address();
  const std::string polish1250 =
      "Dzia\xB3 Sprzeda\xBFy, \xA3\xF3"
      "d\x9F \x8F";  // ... Ź
  const std::string polish =
      "Dzia\xC5\x82 Sprzeda\xC5\xBCy, \xC5\x81\xC3\xB3"
      "d\xC5\xBA \xC5\xB9";
  const std::string lodz =
      "\xC5\x81\xC3\xB3"
      "d\xC5\xBA";  // Łódź
  const std::string lodz1250 =
      "\xA3\xF3"
      "d\x9F";
  const std::string meta = "<meta http-equiv=Content-Type content=\"text/html; charset=";
  struct Template {
    std::string name;
    std::string title;                                          // the value of %title%
    std::vector<std::pair<std::string, std::string>> files;     // extension, bytes
    std::vector<std::pair<std::string, std::string>> expected;  // extension, bytes
  };
  const std::string unicodePage = meta + "unicode\">\r\n<p>" + polish + " %title%</p>\r\n";
  const std::vector<Template> templates = {
      {"pl",
       lodz,
       {{".htm", meta + "windows-1250\">\n<p>" + polish1250 + " %title%</p>\n"},
        {".rtf", "{\\rtf1\\ansi\\ansicpg1250 " + polish1250 + " %title%\\par}\n"},
        {".txt", polish1250 + "\n%title%\n"}},
       {{".htm", meta + "windows-1250\">\r\n<p>" + polish1250 + " &#321;&#243;d&#378;</p>\r\n"},
        {".rtf", "{\\rtf1\\ansi\\ansicpg1250 " + polish1250 + " \\u321?\\u243?d\\u378?\\par}\r\n"},
        {".txt", GetACP() == 1250 ? polish1250 + "\r\n" + lodz1250 + "\r\n"
                                  : "\xFF\xFE" + Utf16Bytes(polish + "\r\n" + lodz + "\r\n")}}},
      {"dk",
       "x",
       {{".htm", "<meta charset=windows-1252>\n<p>M\xE6rsk</p>\n"}, {".txt", "M\xE6rsk %title%\n"}},
       {{".htm", "<meta charset=windows-1252>\r\n<p>M\xE6rsk</p>\r\n"},
        {".txt", GetACP() == 1252 ? "M\xE6rsk x\r\n" : "\xFF\xFE" + Utf16Bytes("M\xC3\xA6rsk x\r\n")}}},
      {"uni",
       lodz,
       {{".htm", "\xFF\xFE" + Utf16Bytes(unicodePage)}},
       {{".htm",
         "\xFF\xFE" + Utf16Bytes(meta + "unicode\">\r\n<p>" + polish + " &#321;&#243;d&#378;</p>\r\n")}}},
  };
  for (const Template& t : templates) {
    SCOPED_TRACE(t.name);
    const std::string folder = root_.str() + "\\templates\\" + t.name;
    for (const auto& [extension, bytes] : t.files)
      WriteFile(FileSystemPath(folder + "\\" + t.name + extension), bytes);
    const ProgramResult update = Run({"/PATH:" + folder, "/VALUE-title:" + t.title, "/DOMAIN:" + address});
    EXPECT_EQ(update.exitCode, 0);
    for (const auto& [extension, bytes] : t.expected) EXPECT_EQ(File(t.name + extension), bytes) << extension;
  }
}

}  // namespace
