// Whole runs against the test directory server with the values of other entries: the
// user's manager, the mailbox of each mail account and that mailbox's manager, each
// read once however many placeholders name it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "platform/account.h"
#include "platform/registry.h"
#include "support/posix/data_home.h"
#include "support/run_program.h"
#include "support/slapd_server.h"

namespace {

const std::string kOffice = "\\Software\\Microsoft\\Office\\16.0";
const std::string kAccounts = kOffice + "\\Outlook\\Profiles\\Outlook\\9375CFF0413111d3B88A00104B2A6676\\";

// Every file below `folder`, with its bytes (a folder as "<folder>").
std::map<std::string, std::string> Files(const std::filesystem::path& folder) {
  std::map<std::string, std::string> files;
  if (!std::filesystem::exists(folder)) return files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    files[std::filesystem::relative(entry.path(), folder).string()] =
        entry.is_regular_file() ? ReadFile(entry.path()) : "<folder>";
  }
  return files;
}

// Outlook 16 with a profile of the given accounts (key number, "Account Name"), a
// defaults file beside a copy of the program, and the templates the test writes.
class MailboxRun : public testing::Test {
 protected:
  void Profile(const std::vector<std::pair<std::string, std::string>>& accounts) {
    WriteFile(
        home_.RegistryFile("HKEY_CLASSES_ROOT"),
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CLASSES_ROOT\\Outlook.Application\\CurVer]\r\n"
        "@=\"Outlook.Application.16\"\r\n");
    std::string user = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER" + kOffice +
                       "\\Common\\MailSettings]\r\n\r\n[HKEY_CURRENT_USER" + kOffice +
                       "\\Outlook]\r\n\"DefaultProfile\"=\"Outlook\"\r\n";
    for (const auto& [key, name] : accounts)
      user += "\r\n[HKEY_CURRENT_USER" + kAccounts + key + "]\r\n\"Account Name\"=\"" + name + "\"\r\n";
    WriteFile(home_.RegistryFile("HKEY_CURRENT_USER"), user);
  }

  ProgramResult Run(std::vector<std::string> arguments) {
    arguments.push_back("/DOMAIN:" + TestDirectory().Address());
    return RunProgram((bin_ / "pennrove").string(), arguments,
                      {{"HOME", home_.home().string()}, {"XDG_DATA_HOME", home_.data().string()}});
  }

  // The text value, or "-" when the key or the value is missing.
  static std::string Value(const std::string& key, const std::string& name) {
    const auto open = platform::OpenUserRegistry()->Open(platform::RegistryRoot::CurrentUser, key);
    if (!open || !open->ValueExists(name)) return "-";
    return open->ReadString(name);
  }

  static std::vector<std::string> Starting(const std::vector<std::string>& lines, const std::string& prefix) {
    std::vector<std::string> found;
    for (const std::string& line : lines)
      if (line.starts_with(prefix)) found.push_back(line);
    return found;
  }

  MailboxRun() {
    std::filesystem::create_directories(bin_);
    std::filesystem::copy_file(PENNROVE_EXE, bin_ / "pennrove");
    WriteFile(bin_ / "Pennrove.ini", "[DefaultValues]\nmanager.mobile=+1 555 0999\nmobile=+1 555 0998\n");
  }

  // Leaves the profile without the account of key `number`; the rest of the store stays.
  void RemoveAccount(const std::string& number) {
    std::string store = ReadFile(home_.RegistryFile("HKEY_CURRENT_USER"));
    const std::size_t key = store.find("[HKEY_CURRENT_USER" + kAccounts + number + "]");
    ASSERT_NE(key, std::string::npos);
    store.erase(key, store.find("\n[", key) + 1 - key);
    WriteFile(home_.RegistryFile("HKEY_CURRENT_USER"), store);
  }

  DataHome home_;
  std::filesystem::path bin_ = home_.home() / "bin";
  std::filesystem::path templates_ = home_.home() / "templates";
  std::filesystem::path signatures_ = home_.data() / "microsoft" / "signatures";
};

// The manager's values come from one base-scope read of the entry the user's manager
// attribute names, and take a /VALUE- switch and the defaults file by their whole name.
TEST_F(MailboxRun, TheManagersValuesComeFromOneReadOfTheManagersEntry) {
  Profile({{"00000001", "current.user@corp.example"}});
  WriteFile(templates_ / "acme" / "acme.htm",
            "<p>%displayName% for %manager.displayName%, %manager.title%, %Manager.DisplayName%</p>\n");
  WriteFile(templates_ / "acme" / "acme.txt", "%manager.telephoneNumber% %manager.mobile% %mobile%\n");
  const int searches = TestDirectory().SearchCount();
  const ProgramResult result = Run({"/PATH:" + (templates_ / "acme").string(), "/VALUE-manager.title:Boss",
                                    "/PREVIEW:" + (home_.home() / "preview").string()});
  ASSERT_EQ(result.exitCode, 0) << testing::PrintToString(result.lines);
  // The root entry, the user's entry, the manager's.
  EXPECT_EQ(TestDirectory().SearchCount() - searches, 3);
  EXPECT_EQ(
      Starting(result.lines, "%"),
      (std::vector<std::string>{
          "%displayName% = Zo\xC3\xAB Current  (from directory)",
          "%manager.displayName% = Mona Manager  (from manager)", "%manager.title% = Boss  (from /VALUE-)",
          "%Manager.DisplayName% = Mona Manager  (from manager)",
          "%manager.telephoneNumber% = +1 555 0150  (from manager)",
          "%manager.mobile% = +1 555 0999  (from defaults)", "%mobile% = +1 555 0998  (from defaults)"}));
  EXPECT_EQ(ReadFile(home_.home() / "preview" / "acme" / "acme.htm"),
            "<p>Zo&#235; Current for Mona Manager, Boss, Mona Manager</p>\r\n");
  EXPECT_TRUE(Files(signatures_).empty());
}

// A template that names a mailbox's values goes once per mailbox of the profile, each
// copy named after and filled from its mailbox; an account whose address no entry
// holds gets none; a later run removes the copy of an account that left; /DELETE of
// the template's name removes every copy.
TEST_F(MailboxRun, EachMailboxGetsItsOwnCopyAndLosesItWithItsAccount) {
  const std::vector<std::pair<std::string, std::string>> accounts = {
      {"00000001", "current.user@corp.example"},
      {"00000002", "INFO@corp.example"},
      {"00000003", "jo@imap.example"},
      {"00000004", "zo\xC3\xAB@corp.example"}};
  Profile(accounts);
  WriteFile(templates_ / "acme" / "acme.htm",
            "<p>%mailbox.displayName% %mailbox.telephoneNumber% %mailbox.manager.displayName% "
            "%manager.displayName%<img src=\"acme_files/image001.png\"></p>\n");
  WriteFile(templates_ / "acme" / "acme_files" / "image001.png", "PNG");
  WriteFile(home_.home() / "rules.ini", "[Acme]\nPath=templates/acme\nNew=yes\n");
  const std::string rules = "/RULES:" + (home_.home() / "rules.ini").string();

  const int searches = TestDirectory().SearchCount();
  ProgramResult result = Run({rules});
  ASSERT_EQ(result.exitCode, 0) << testing::PrintToString(result.lines);
  // The root entry, the user's entry, every mailbox at once, the two managers.
  EXPECT_EQ(TestDirectory().SearchCount() - searches, 5);
  EXPECT_EQ(Starting(result.lines, "Account jo@"),
            (std::vector<std::string>{"Account jo@imap.example in profile Outlook: no directory entry holds "
                                      "jo@imap.example, so it gets no signature of its own"}));
  const std::string info = "acme (INFO@corp.example)";
  const std::string own = "acme (current.user@corp.example)";
  const std::string zoe = "acme (zo\xC3\xAB@corp.example)";
  const std::map<std::string, std::string> files = Files(signatures_);
  EXPECT_EQ(files, (std::map<std::string, std::string>{
                       {own + ".htm",
                        "<p>Zo&#235; Current +1 555 0100 Mona Manager Mona Manager<img "
                        "src=\"acme%20%28current.user%40corp.example%29_files/image001.png\"></p>\r\n"},
                       {own + ".txt", "Zo\xEB Current +1 555 0100 Mona Manager Mona Manager\r\n"},
                       {own + "_files", "<folder>"},
                       {own + "_files/image001.png", "PNG"},
                       {info + ".htm",
                        "<p>Info Desk +1 555 0111 Sam Boss Mona Manager<img "
                        "src=\"acme%20%28INFO%40corp.example%29_files/image001.png\"></p>\r\n"},
                       {info + ".txt", "Info Desk +1 555 0111 Sam Boss Mona Manager\r\n"},
                       {info + "_files", "<folder>"},
                       {info + "_files/image001.png", "PNG"},
                       {zoe + ".htm",
                        "<p>Zo&#235; Shared +1 555 0112  Mona Manager<img "
                        "src=\"acme%20%28zo%C3%AB%40corp.example%29_files/image001.png\"></p>\r\n"},
                       {zoe + ".txt", "Zo\xEB Shared +1 555 0112 Mona Manager\r\n"},
                       {zoe + "_files", "<folder>"},
                       {zoe + "_files/image001.png", "PNG"}}));
  EXPECT_EQ(Value(kAccounts + "00000001", "New Signature"), own);
  EXPECT_EQ(Value(kAccounts + "00000002", "New Signature"), info);
  EXPECT_EQ(Value(kAccounts + "00000003", "New Signature"), "-");
  EXPECT_EQ(Value(kAccounts + "00000004", "New Signature"), zoe);

  // The shared mailbox's account leaves the profile.
  RemoveAccount("00000002");
  result = Run({rules});
  ASSERT_EQ(result.exitCode, 0) << testing::PrintToString(result.lines);
  EXPECT_EQ(Starting(result.lines, "Removing acme"), (std::vector<std::string>{"Removing " + info}));
  std::map<std::string, std::string> left = files;
  std::erase_if(left, [&](const auto& file) { return file.first.starts_with(info); });
  EXPECT_EQ(Files(signatures_), left);

  result = Run({"/DELETE:acme"});
  ASSERT_EQ(result.exitCode, 0) << testing::PrintToString(result.lines);
  EXPECT_TRUE(Files(signatures_).empty()) << testing::PrintToString(Files(signatures_));
  for (const auto& [number, name] : accounts)
    EXPECT_EQ(Value(kAccounts + number, "New Signature"), "-") << name;
}

// A /PATH run deploys a template that names a mailbox's value once per mailbox, as a
// rules run does, each account taking its own copy with /APPLY and /REPLY and the
// common settings the first with /FORCE; a later run removes the copy of an account
// that left and, once the template names no mailbox's value, every copy, but the
// signatures of that pattern that no /PATH run made stay; /PERMAILBOX deploys copies
// of any template.
TEST_F(MailboxRun, APathRunDeploysACopyPerMailboxAndRemovesThoseItMadeThatGo) {
  Profile({{"00000001", "current.user@corp.example"},
           {"00000002", "INFO@corp.example"},
           {"00000003", "jo@imap.example"}});
  WriteFile(templates_ / "acme" / "acme.htm", "<p>%mailbox.displayName% %mailbox.department%</p>\n");
  const std::string own = "acme (current.user@corp.example)";
  const std::string info = "acme (INFO@corp.example)";
  WriteFile(signatures_ / "acme (roamed@corp.example).htm", "the user's");
  const std::vector<std::string> update = {"/PATH:" + (templates_ / "acme").string(), "/APPLY", "/REPLY",
                                           "/FORCE"};
  // A preview names each mailbox's values and deploys its copies into its own folder.
  std::vector<std::string> preview = update;
  preview.push_back("/PREVIEW:" + (home_.home() / "preview").string());
  ProgramResult result = Run(preview);
  ASSERT_EQ(result.exitCode, 0) << testing::PrintToString(result.lines);
  EXPECT_EQ(Starting(result.lines, "%mailbox.displayName%"),
            (std::vector<std::string>{
                "%mailbox.displayName% = Zo\xC3\xAB Current  (from mailbox current.user@corp.example)",
                "%mailbox.displayName% = Info Desk  (from mailbox INFO@corp.example)"}));
  EXPECT_EQ(ReadFile(home_.home() / "preview" / info / (info + ".htm")), "<p>Info Desk Front Office</p>\r\n");
  EXPECT_EQ(Files(signatures_).size(), 1u) << "a preview deploys nothing";
  const int searches = TestDirectory().SearchCount();
  result = Run(update);
  ASSERT_EQ(result.exitCode, 0) << testing::PrintToString(result.lines);
  // The root entry, the user's entry, every mailbox at once.
  EXPECT_EQ(TestDirectory().SearchCount() - searches, 3);
  EXPECT_EQ(Starting(result.lines, "Account "),
            (std::vector<std::string>{
                "Account jo@imap.example in profile Outlook: no directory entry holds jo@imap.example, so it "
                "gets no signature of its own",
                "Account current.user@corp.example in profile Outlook: " + own + " for new messages",
                "Account current.user@corp.example in profile Outlook: " + own + " for replies and forwards",
                "Account INFO@corp.example in profile Outlook: " + info + " for new messages",
                "Account INFO@corp.example in profile Outlook: " + info + " for replies and forwards"}));
  EXPECT_EQ(Files(signatures_),
            (std::map<std::string, std::string>{{"acme (roamed@corp.example).htm", "the user's"},
                                                {own + ".htm", "<p>Zo&#235; Current Quality</p>\r\n"},
                                                {own + ".txt", "Zo\xEB Current Quality\r\n"},
                                                {info + ".htm", "<p>Info Desk Front Office</p>\r\n"},
                                                {info + ".txt", "Info Desk Front Office\r\n"}}));
  for (const char* name : {"New Signature", "Reply-Forward Signature"}) {
    EXPECT_EQ(Value(kAccounts + "00000001", name), own) << name;
    EXPECT_EQ(Value(kAccounts + "00000002", name), info) << name;
    EXPECT_EQ(Value(kAccounts + "00000003", name), "-") << name;
  }
  EXPECT_EQ(Value(kOffice + "\\Common\\MailSettings", "NewSignature"), own);
  EXPECT_EQ(Value(kOffice + "\\Common\\MailSettings", "Reply-Forward"), own);

  RemoveAccount("00000002");
  result = Run(update);
  ASSERT_EQ(result.exitCode, 0) << testing::PrintToString(result.lines);
  EXPECT_EQ(Starting(result.lines, "Removing acme"), (std::vector<std::string>{"Removing " + info}));
  EXPECT_FALSE(std::filesystem::exists(signatures_ / (info + ".htm")));
  EXPECT_EQ(ReadFile(signatures_ / (own + ".htm")), "<p>Zo&#235; Current Quality</p>\r\n");

  // Without a mailbox's value the template goes once, as ever, and its copies go.
  WriteFile(templates_ / "acme" / "acme.htm", "<p>%displayName%</p>\n");
  result = Run(update);
  ASSERT_EQ(result.exitCode, 0) << testing::PrintToString(result.lines);
  EXPECT_EQ(Starting(result.lines, "Removing acme"), (std::vector<std::string>{"Removing " + own}));
  EXPECT_EQ(Files(signatures_),
            (std::map<std::string, std::string>{{"acme (roamed@corp.example).htm", "the user's"},
                                                {"acme.htm", "<p>Zo&#235; Current</p>\r\n"},
                                                {"acme.txt", "Zo\xEB Current\r\n"}}));
  EXPECT_EQ(Value(kAccounts + "00000001", "New Signature"), "acme");

  std::vector<std::string> perMailbox = update;
  perMailbox.push_back("/PERMAILBOX");
  result = Run(perMailbox);
  ASSERT_EQ(result.exitCode, 0) << testing::PrintToString(result.lines);
  EXPECT_EQ(ReadFile(signatures_ / (own + ".htm")), "<p>Zo&#235; Current</p>\r\n");
  EXPECT_EQ(Value(kAccounts + "00000001", "New Signature"), own);
  EXPECT_EQ(Value(kAccounts + "00000003", "New Signature"), "acme")
      << "an account without a copy keeps its own";
}

// In Thunderbird each identity whose address a directory entry holds takes the copy of
// its mailbox, filled from that mailbox, its pictures in the copy's companion folder;
// an identity whose address none holds gets none and a line that says so.
TEST_F(MailboxRun, EachThunderbirdIdentityTakesTheCopyOfItsMailbox) {
  const std::filesystem::path thunderbird = home_.home() / ".thunderbird";
  const std::filesystem::path profile = thunderbird / "x1.default";
  WriteFile(thunderbird / "profiles.ini", "[Profile0]\nName=default\nIsRelative=1\nPath=x1.default\n");
  WriteFile(profile / "prefs.js",
            "user_pref(\"mail.accountmanager.accounts\", \"account1\");\n"
            "user_pref(\"mail.account.account1.identities\", \"id1,id2,id3\");\n"
            "user_pref(\"mail.identity.id1.useremail\", \"current.user@corp.example\");\n"
            "user_pref(\"mail.identity.id2.useremail\", \"hello@corp.example\");\n"
            "user_pref(\"mail.identity.id3.useremail\", \"jo@imap.example\");\n");
  WriteFile(templates_ / "acme" / "acme.htm",
            "<p>%mailbox.displayName% %manager.displayName%<img src=\"acme_files/image001.png\"></p>\n");
  WriteFile(templates_ / "acme" / "acme_files" / "image001.png", "PNG");
  const ProgramResult result =
      Run({"/PATH:" + (templates_ / "acme").string(), "/APPLY", "/CLIENT:thunderbird"});
  ASSERT_EQ(result.exitCode, 0) << testing::PrintToString(result.lines);
  const std::string own = "acme (current.user@corp.example)";
  const std::string hello = "acme (hello@corp.example)";
  EXPECT_EQ(
      Starting(result.lines, "Identity "),
      (std::vector<std::string>{
          "Identity jo@imap.example in Thunderbird profile default: no directory entry holds "
          "jo@imap.example, so it gets no signature of its own",
          "Identity current.user@corp.example in Thunderbird profile default: " + own + " for new messages",
          "Identity hello@corp.example in Thunderbird profile default: " + hello + " for new messages"}));
  const std::filesystem::path deployed = profile / "pennrove";
  const std::string url = "file://" + deployed.string();
  EXPECT_EQ(Files(deployed),
            (std::map<std::string, std::string>{
                {own + ".htm", "<p>Zo&#235; Current Mona Manager<img src=\"" + url +
                                   "/acme%20%28current.user%40corp.example%29_files/image001.png\"></p>\r\n"},
                {own + "_files", "<folder>"},
                {own + "_files/image001.png", "PNG"},
                {hello + ".htm", "<p>Info Desk Mona Manager<img src=\"" + url +
                                     "/acme%20%28hello%40corp.example%29_files/image001.png\"></p>\r\n"},
                {hello + "_files", "<folder>"},
                {hello + "_files/image001.png", "PNG"}}));
  const std::string userJs = ReadFile(profile / "user.js");
  EXPECT_NE(userJs.find("user_pref(\"mail.identity.id2.sig_file\", \"" +
                        (deployed / (hello + ".htm")).string() + "\");"),
            std::string::npos)
      << userJs;
  EXPECT_EQ(userJs.find("mail.identity.id3."), std::string::npos) << userJs;
}

// An address that could leave the signature folder or is no file name on Windows gives
// its account no copy, with a warning that names the account; the others go on.
TEST_F(MailboxRun, AnAddressThatIsNoFileNameGetsNoCopy) {
  Profile({{"00000001", "current.user@corp.example"}, {"00000002", "..\\\\x@corp.example"}});
  WriteFile(templates_ / "acme" / "acme.htm", "<p>%mailbox.displayName%</p>\n");
  WriteFile(home_.home() / "rules.ini", "[Acme]\nPath=templates/acme\nPerMailbox=yes\n");
  const ProgramResult result = Run({"/RULES:" + (home_.home() / "rules.ini").string()});
  ASSERT_EQ(result.exitCode, 0) << testing::PrintToString(result.lines);
  EXPECT_EQ(Starting(result.lines, "Account ..").size(), 1u) << testing::PrintToString(result.lines);
  EXPECT_EQ(Files(signatures_), (std::map<std::string, std::string>{
                                    {"acme (current.user@corp.example).htm", "<p>Zo&#235; Current</p>\r\n"},
                                    {"acme (current.user@corp.example).txt", "Zo\xEB Current\r\n"}}));
  EXPECT_EQ(Files(home_.data() / "microsoft").size(), 3u) << "nothing outside the signature folder";
}

}  // namespace
