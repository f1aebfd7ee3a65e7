// Previews against the test directory server: the finished signature in a folder of the
// administrator's choosing, for the current user or another login, the lines that say
// what a real run would set, and nothing else touched: no signature file, no registry
// value, no running mail client.
#include <gtest/gtest.h>

#include <map>

#include "platform/account.h"
#include "support/posix/data_home.h"
#include "support/run_program.h"
#include "support/slapd_server.h"
#include "support/stand_in_process.h"

namespace {

const std::string kAccount =
    "\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles\\OUTLOOK\\"
    "9375CFF0413111d3B88A00104B2A6676\\00000001";
const std::string kMailSettings = "\\Software\\Microsoft\\Office\\12.0\\Common\\MailSettings";
const std::string kAcmeHex = "hex:61,00,63,00,6d,00,65,00,00,00";

std::string RegistryLine(const std::string& key, const std::string& name, const std::string& data,
                         const std::string& change) {
  return "HKEY_CURRENT_USER" + key + " \"" + name + "\" = " + data + "  (" + change + ")";
}

// Every file and folder below `folder`, with its bytes.
std::map<std::string, std::string> Files(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    files[std::filesystem::relative(entry.path(), folder).string()] =
        entry.is_regular_file() ? ReadFile(entry.path()) : "<folder>";
  }
  return files;
}

// Outlook 12 with one mail account named in binary, whose signature is already "acme",
// and common mail settings that name another signature; a copy of the program with a
// defaults file beside it; a template whose three files hold placeholders of every
// source; and the user's working signature of the same name.
class PreviewRun : public testing::Test {
 protected:
  PreviewRun() {
    WriteFile(home_.RegistryFile("HKEY_CLASSES_ROOT"),
              "Windows Registry Editor Version 5.00\n\n[HKEY_CLASSES_ROOT\\Outlook.Application\\CurVer]\n"
              "@=\"Outlook.Application.12\"\n");
    WriteFile(home_.RegistryFile("HKEY_CURRENT_USER"),
              "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER" + kAccount +
                  "]\n\"MAPI Provider\"=dword:00000005\n\"Account Name\"=hex:6a,00,64,00,6f,00,65,00,00,00\n"
                  "\"New Signature\"=" +
                  kAcmeHex + "\n\n[HKEY_CURRENT_USER" + kMailSettings +
                  "]\n\"NewSignature\"=\"old\"\n\"Reply-Forward\"=\"old\"\n\"Other\"=\"kept\"\n");
    std::filesystem::create_directories(bin_);
    std::filesystem::copy_file(PENNROVE_EXE, bin_ / "pennrove");
    WriteFile(bin_ / "Pennrove.ini",
              "[DefaultValues]\nfacsimileTelephoneNumber=+1 555 0199\ncompany=Default Corp\n");
    WriteFile(template_ / "acme.htm", "<p>%displayName%|%title%</p>\n");
    WriteFile(template_ / "acme.rtf", "{\\rtf1 %telephoneNumber% %facsimileTelephoneNumber%\\par}\n");
    WriteFile(template_ / "acme.txt", "%title%\n%company%\n");
    WriteFile(template_ / "acme_files" / "image001.png", "PNG");
    WriteFile(signatures_ / "acme.htm", "<p>the user's working signature</p>\r\n");
  }

  ProgramResult Run(std::vector<std::string> arguments) {
    arguments.push_back("/PATH:" + template_.string());
    arguments.push_back("/DOMAIN:" + TestDirectory().Address());
    return RunProgram((bin_ / "pennrove").string(), arguments,
                      {{"HOME", home_.home().string()}, {"XDG_DATA_HOME", home_.data().string()}});
  }

  static std::vector<std::string> Banner(std::vector<std::string> lines) {
    lines.insert(lines.begin(), {"Tamsworth's Pennrove - Outlook Signature Updater",
                                 "Version 1.0 - Copyright (c) Tamsworth. All rights reserved.", ""});
    return lines;
  }

  DataHome home_;
  std::filesystem::path bin_ = home_.home() / "bin";
  std::filesystem::path template_ = home_.home() / "templates" / "acme";
  std::filesystem::path signatures_ = home_.data() / "microsoft" / "signatures";
  std::filesystem::path preview_ = home_.home() / "preview";
};

TEST_F(PreviewRun, PreviewForTheCurrentUserAndAnotherLoginTouchesNothingElse) {
  const std::string me = platform::UserName();
  struct Case {
    std::vector<std::string> switches;
    std::string user;
    std::vector<std::string> outlookLines;  // from "Applying Signature to Outlook" on
    std::vector<std::string> valueLines;    // the registry lines, then the placeholder lines
    std::map<std::string, std::string> files;
  };
  const std::string png = "PNG";
  const Case cases[] = {
      {{"/APPLY", "/REPLY", "/FORCE"},
       me,
       {"Applying Signature to Outlook", "Account jdoe in profile OUTLOOK", "Forcing Signature"},
       {RegistryLine(kAccount, "New Signature", kAcmeHex, "unchanged"),
        RegistryLine(kAccount, "Reply-Forward Signature", kAcmeHex, "new"),
        RegistryLine(kMailSettings, "NewSignature", "\"acme\"", "changed"),
        RegistryLine(kMailSettings, "Reply-Forward", "\"acme\"", "changed"),
        "%displayName% = Zo\xC3\xAB Current  (from directory)",
        "%title% = Signature Tester  (from directory)", "%telephoneNumber% = +1 555 0100  (from directory)",
        "%facsimileTelephoneNumber% = +1 555 0199  (from defaults)",
        "%company% = Corp Example Ltd  (from directory)"},
       {{"acme.htm", "<p>Zo&#235; Current|Signature Tester</p>\r\n"},
        {"acme.rtf", "{\\rtf1 +1 555 0100 +1 555 0199\\par}\r\n"},
        {"acme.txt", "Signature Tester\r\nCorp Example Ltd\r\n"},
        {"acme_files", "<folder>"},
        {"acme_files/image001.png", png}}},
      {{"/APPLY", "/USER:o'neill"},
       "o'neill",
       {"Applying Signature to Outlook", "Account jdoe in profile OUTLOOK"},
       {RegistryLine(kAccount, "New Signature", kAcmeHex, "unchanged"),
        RegistryLine(kMailSettings, "NewSignature", "-", "deleted"),
        RegistryLine(kMailSettings, "Reply-Forward", "-", "deleted"), "%displayName% =   (from empty)",
        "%title% = Colonel  (from directory)", "%telephoneNumber% =   (from empty)",
        "%facsimileTelephoneNumber% = +1 555 0199  (from defaults)",
        "%company% = Default Corp  (from defaults)"},
       {{"acme.htm", "<p>|Colonel</p>\r\n"},
        {"acme.rtf", "{\\rtf1  +1 555 0199\\par}\r\n"},
        {"acme.txt", "Colonel\r\nDefault Corp\r\n"},
        {"acme_files", "<folder>"},
        {"acme_files/image001.png", png}}},
      {{"/USER:o'neill", "/VALUE-title:Boss", "/VALUE-company:"},
       "o'neill",
       {},
       {RegistryLine(kMailSettings, "NewSignature", "-", "deleted"),
        RegistryLine(kMailSettings, "Reply-Forward", "-", "deleted"), "%displayName% =   (from empty)",
        "%title% = Boss  (from /VALUE-)", "%telephoneNumber% =   (from empty)",
        "%facsimileTelephoneNumber% = +1 555 0199  (from defaults)", "%company% =   (from /VALUE-)"},
       {{"acme.htm", "<p>|Boss</p>\r\n"},
        {"acme.rtf", "{\\rtf1  +1 555 0199\\par}\r\n"},
        {"acme.txt", "Boss\r\n\r\n"},
        {"acme_files", "<folder>"},
        {"acme_files/image001.png", png}}},
  };
  StandInProcess outlook(home_.home() / "office" / "outlook.exe", false);
  const std::map<std::string, std::string> before = Files(home_.data());
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.switches));
    const std::filesystem::path folder = preview_ / std::to_string(index++);
    std::vector<std::string> arguments = c.switches;
    arguments.push_back("/PREVIEW:" + folder.string() + "/");
    const ProgramResult result = Run(arguments);
    EXPECT_EQ(result.exitCode, 0);
    std::vector<std::string> expected =
        Banner({"Using Outlook 12", "Connecting to " + TestDirectory().Address(), "Current user is " + c.user,
                "Creating signature files in " + (folder / "acme").string(), "ReWriting acme.htm",
                "ReWriting acme.rtf", "ReWriting acme.txt"});
    expected.insert(expected.end(), c.outlookLines.begin(), c.outlookLines.end());
    expected.insert(expected.end(), c.valueLines.begin(), c.valueLines.end());
    expected.push_back("Preview written to " + folder.string());
    EXPECT_EQ(result.lines, expected);
    EXPECT_EQ(Files(folder / "acme"), c.files);
    EXPECT_EQ(Files(home_.data()), before) << "signature folder and registry store stay byte for byte";
    EXPECT_EQ(outlook.WaitForEnd(std::chrono::milliseconds(0)), StandInProcess::Ending::Running);
  }
}

// A real run with the same switches deploys exactly the preview's files and sets the
// values it named: a second preview finds each of them as it said.
TEST_F(PreviewRun, ARealRunThenDeploysTheSameBytesAndSetsWhatThePreviewSaid) {
  const auto registryLines = [](const std::vector<std::string>& lines) {
    std::vector<std::string> found;
    for (const std::string& line : lines)
      if (line.starts_with("HKEY_")) found.push_back(line);
    return found;
  };
  const ProgramResult preview = Run({"/APPLY", "/FORCE", "/PREVIEW:" + preview_.string()});
  ASSERT_EQ(preview.exitCode, 0);
  ASSERT_EQ(registryLines(preview.lines),
            (std::vector<std::string>{RegistryLine(kAccount, "New Signature", kAcmeHex, "unchanged"),
                                      RegistryLine(kMailSettings, "NewSignature", "\"acme\"", "changed"),
                                      RegistryLine(kMailSettings, "Reply-Forward", "-", "deleted")}));
  ASSERT_EQ(Run({"/APPLY", "/FORCE"}).exitCode, 0);
  EXPECT_EQ(Files(preview_ / "acme"), Files(signatures_));

  const ProgramResult again = Run({"/APPLY", "/FORCE", "/PREVIEW:" + (home_.home() / "again").string()});
  ASSERT_EQ(again.exitCode, 0);
  std::vector<std::string> settled;
  for (std::string line : registryLines(preview.lines)) {
    if (line.ends_with("(deleted)")) continue;
    line.replace(line.rfind('('), std::string::npos, "(unchanged)");
    settled.push_back(line);
  }
  EXPECT_EQ(registryLines(again.lines), settled);
}

// A preview that would write into the template or the signature folder is refused
// before anything is touched.
TEST_F(PreviewRun, PreviewIntoTheTemplateOrTheSignatureFolderIsRefused) {
  const std::map<std::string, std::string> templateBefore = Files(template_);
  const std::map<std::string, std::string> before = Files(home_.data());
  const std::vector<std::pair<std::filesystem::path, std::string>> cases = {
      {template_.parent_path(), "the template folder " + template_.string()},
      {signatures_, "the signature folder " + signatures_.string()},
      {signatures_.parent_path() / "signatures" / ".." / "signatures",
       "the signature folder " + signatures_.string()},
  };
  for (const auto& [folder, overlapped] : cases) {
    const ProgramResult result = Run({"/PREVIEW:" + folder.string()});
    EXPECT_EQ(result.exitCode, 1) << folder;
    ASSERT_FALSE(result.lines.empty());
    EXPECT_EQ(result.lines.back(),
              "ERROR: Preview folder " + (folder / "acme").string() + " overlaps " + overlapped);
    EXPECT_EQ(Files(template_), templateBefore);
    EXPECT_EQ(Files(home_.data()), before);
  }
}

}  // namespace
