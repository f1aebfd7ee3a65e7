// Whole runs of the built program against the test directory server: the exact lines
// it prints, the signature files it leaves and the registry store it writes.
#include <gtest/gtest.h>

#include "directory/directory.h"
#include "platform/account.h"
#include "platform/registry.h"
#include "support/posix/data_home.h"
#include "support/run_program.h"
#include "support/slapd_server.h"

namespace {

const std::string kAccount =
    "\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles\\OUTLOOK\\"
    "9375CFF0413111d3B88A00104B2A6676\\00000001";
const std::string kMailSettings = "\\Software\\Microsoft\\Office\\12.0\\Common\\MailSettings";
const std::string kAcmeName("a\0c\0m\0e\0\0\0", 10);

class UpdateRun : public testing::Test {
 protected:
  UpdateRun() {
    WriteFile(home_.RegistryFile("HKEY_CLASSES_ROOT"),
              "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CLASSES_ROOT\\Outlook.Application\\CurVer]\r\n"
              "@=\"Outlook.Application.12\"\r\n");
    WriteFile(home_.RegistryFile("HKEY_CURRENT_USER"),
              "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER" + kAccount +
                  "]\r\n\"MAPI Provider\"=dword:00000005\r\n\r\n[HKEY_CURRENT_USER" + kMailSettings +
                  "]\r\n\"Other\"=\"kept\"\r\n");
    // A template as a mail client's editor leaves it: 8-bit web page and rich text, a
    // UTF-16 plain text with a byte-order mark, and a companion folder.
    WriteFile(templateDir_ / "acme.htm", "<p>%displayName%</p>\n<p>Phone: %telephoneNumber%</p>\n");
    WriteFile(templateDir_ / "acme.rtf", "{\\rtf1 %title%\\par}\n");
    WriteFile(templateDir_ / "acme.txt", std::string("\xFF\xFE", 2) + Utf16("Name:\t%displayName%   \r\n%company%"));
    WriteFile(templateDir_ / "acme_files" / "image001.png", "PNG");
  }

  static std::string Utf16(const std::string& ascii) {
    std::string out;
    for (char c : ascii) out += std::string{c, '\0'};
    return out;
  }

  ProgramResult Run(std::vector<std::string> arguments) {
    return RunProgram(PENNROVE_EXE, arguments,
                      {{"HOME", home_.home().string()}, {"XDG_DATA_HOME", home_.data().string()}});
  }

  std::string Signatures() const { return (home_.data() / "microsoft" / "signatures").string() + "/"; }

  // The value as bytes, or "-" when the key or the value is missing.
  static std::string Value(const std::string& key, const std::string& name, bool binary) {
    platform::Registry registry;
    if (!registry.OpenKey(key) || !registry.ValueExists(name)) return "-";
    return binary ? registry.ReadBinary(name) : registry.ReadString(name);
  }

  DataHome home_;
  std::filesystem::path templateDir_ = home_.home() / "templates" / "acme";
  std::string address_ = TestDirectory().Address();
};

TEST_F(UpdateRun, CompleteUpdatePrintsEveryStageAndFillsInTheUsersData) {
  const ProgramResult result = Run({"/PATH:" + templateDir_.string(), "/APPLY", "/DOMAIN:" + address_});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.lines, (std::vector<std::string>{
                              "Tamsworth's Pennrove - Outlook Signature Updater",
                              "Version 1.0 - Copyright (c) Tamsworth. All rights reserved.",
                              "",
                              "Using Outlook 12",
                              "Connecting to " + address_,
                              "Current user is " + platform::UserName(),
                              "Creating signature files in " + Signatures() + "acme",
                              "ReWriting acme.htm",
                              "ReWriting acme.rtf",
                              "ReWriting acme.txt",
                              "Applying Signature to Outlook",
                              "Signature Applied",
                          }));
  // The directory's "Zoë": a character reference on the web page, and in the plain
  // text, whose template is ASCII, the Windows-1252 byte.
  EXPECT_EQ(ReadFile(Signatures() + "acme.htm"), "<p>Zo&#235; Current</p>\r\n<p>Phone: +1 555 0100</p>\r\n");
  EXPECT_EQ(ReadFile(Signatures() + "acme.rtf"), "{\\rtf1 Signature Tester\\par}\r\n");
  EXPECT_EQ(ReadFile(Signatures() + "acme.txt"), "Name:  Zo\xEB Current\r\nCorp Example Ltd\r\n");
  EXPECT_EQ(ReadFile(Signatures() + "acme_files/image001.png"), "PNG");

  EXPECT_EQ(Value(kAccount, "New Signature", true), kAcmeName);
  EXPECT_EQ(Value(kAccount, "Reply-Forward Signature", true), "-");  // no /REPLY
  EXPECT_EQ(Value(kMailSettings, "NewSignature", false), "-");       // no /FORCE
  EXPECT_EQ(Value(kMailSettings, "Other", false), "kept");
}

TEST_F(UpdateRun, ForcedReplyUpdateThenRemoveLeavesNothingOfTheSignature) {
  const ProgramResult update =
      Run({"/PATH:" + templateDir_.string() + "/", "/APPLY", "/REPLY", "/FORCE", "/DOMAIN:" + address_,
           "/VALUE-displayName:Jo Doe", "/VALUE-company:"});
  EXPECT_EQ(update.exitCode, 0);
  ASSERT_GE(update.lines.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(update.lines.end() - 3, update.lines.end()),
            (std::vector<std::string>{"Applying Signature to Outlook", "Forcing Signature", "Signature Applied"}));
  EXPECT_EQ(ReadFile(Signatures() + "acme.txt"), "Name:  Jo Doe\r\n\r\n");
  EXPECT_EQ(Value(kAccount, "Reply-Forward Signature", true), kAcmeName);
  EXPECT_EQ(Value(kMailSettings, "NewSignature", false), "acme");
  EXPECT_EQ(Value(kMailSettings, "Reply-Forward", false), "acme");

  WriteFile(Signatures() + "acme2.htm", "another signature");
  const ProgramResult remove = Run({"/DELETE:acme"});
  EXPECT_EQ(remove.exitCode, 0);
  EXPECT_EQ(std::vector<std::string>(remove.lines.begin() + 3, remove.lines.end()),
            (std::vector<std::string>{"Using Outlook 12", "Removing acme", "Removing files", "Signature Removed"}));
  for (const char* gone : {"acme.htm", "acme.rtf", "acme.txt", "acme_files"}) {
    EXPECT_FALSE(std::filesystem::exists(Signatures() + gone)) << gone;
  }
  EXPECT_EQ(ReadFile(Signatures() + "acme2.htm"), "another signature");
  for (const char* name : {"New Signature", "Reply-Forward Signature"}) EXPECT_EQ(Value(kAccount, name, true), "-");
  for (const char* name : {"NewSignature", "Reply-Forward"}) EXPECT_EQ(Value(kMailSettings, name, false), "-");
}

// A "VALUE-" switch settles only the placeholder it names in full; the others keep
// their directory values.
TEST_F(UpdateRun, ValueSwitchesSettleOnlyThePlaceholderTheyName) {
  TDirectory directory;
  directory.Open(address_);
  const std::string mail = directory.ReadAttribute("mail", "sAMAccountName", platform::UserName());
  const std::string dn = directory.ReadAttribute("", "sAMAccountName", platform::UserName());
  ASSERT_FALSE(mail.empty());
  ASSERT_FALSE(dn.empty());
  WriteFile(templateDir_ / "acme.htm", "%mail%|%%\n");
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"/VALUE-mailNickname:"}, mail + "|" + dn},
      {{"/VALUE-mailNickname:jd"}, mail + "|" + dn},
      {{"/VALUE-MAIL:x"}, "x|" + dn},
      {{"/VALUE-mail:a", "/VALUE-mail:b"}, "b|" + dn},
      {{"/VALUE-mail:"}, "|" + dn},
      {{"/VALUE-:root"}, mail + "|root"},
  };
  for (const auto& [switches, expected] : cases) {
    std::vector<std::string> arguments = {"/PATH:" + templateDir_.string(), "/DOMAIN:" + address_};
    arguments.insert(arguments.end(), switches.begin(), switches.end());
    EXPECT_EQ(Run(arguments).exitCode, 0);
    EXPECT_EQ(ReadFile(Signatures() + "acme.htm"), expected + "\r\n") << testing::PrintToString(switches);
  }
}

TEST_F(UpdateRun, UnreachableDirectoryEndsTheRunWithItsReason) {
  const std::string domain = "127.0.0.1:" + std::to_string(UnusedLoopbackPort());
  const ProgramResult result = Run({"/PATH:" + templateDir_.string(), "/DOMAIN:" + domain});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(std::vector<std::string>(result.lines.begin() + 3, result.lines.end()),
            (std::vector<std::string>{"Using Outlook 12", "Connecting to " + domain,
                                      "ERROR: Could not connect to directory " + domain + ": Can't contact LDAP server"}));
  EXPECT_FALSE(std::filesystem::exists(Signatures())) << "nothing is deployed after a failed connection";
}

TEST_F(UpdateRun, ExtractCopiesTheSignatureOut) {
  ASSERT_EQ(Run({"/PATH:" + templateDir_.string(), "/VALUE-displayName:X", "/DOMAIN:" + address_}).exitCode, 0);
  const std::string out = (home_.home() / "out" / "acme").string();
  const ProgramResult result = Run({"/EXTRACT:acme", "/PATH:" + out});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.lines.back(), "Signature Extracted");
  EXPECT_EQ(ReadFile(out + "/acme.htm"), ReadFile(Signatures() + "acme.htm"));
  EXPECT_TRUE(std::filesystem::exists(out + "/acme_files/image001.png"));
}

}  // namespace
