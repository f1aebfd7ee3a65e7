// Rules runs against Samba's Active Directory domain controller (see
// samba_groups_posix_test.cpp) with the values of other entries: the user's manager,
// the mailbox of each account of the profile, the mailboxes the directory delegates to
// the user, and each mailbox's manager.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/registry.h"
#include "support/posix/data_home.h"
#include "support/posix/samba_domain.h"

namespace {

const std::string kAccounts =
    "\\Software\\Microsoft\\Office\\16.0\\Outlook\\Profiles\\Outlook\\9375CFF0413111d3B88A00104B2A6676\\";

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

std::vector<std::string> Starting(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    if (line.starts_with(prefix)) found.push_back(line);
  }
  return found;
}

// anna's profile holds her own account by her alias, the shared mailbox Front Desk's by
// its primary address (which only proxyAddresses holds, as "SMTP:"), each in another
// letter case than the directory's, and a private IMAP account. The directory
// delegates the team mailbox to her.
class SambaMailboxes : public testing::Test {
 protected:
  SambaMailboxes() {
    WriteFile(
        home_.RegistryFile("HKEY_CLASSES_ROOT"),
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CLASSES_ROOT\\Outlook.Application\\CurVer]\r\n"
        "@=\"Outlook.Application.16\"\r\n");
    std::string user =
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Microsoft\\Office\\16.0"
        "\\Outlook]\r\n\"DefaultProfile\"=\"Outlook\"\r\n";
    for (const auto& [key, name] : std::vector<std::pair<std::string, std::string>>{
             {"00000001", kOwn}, {"00000002", kFrontDesk}, {"00000003", kImap}})
      user += "\r\n[HKEY_CURRENT_USER" + kAccounts + key + "]\r\n\"Account Name\"=\"" + name + "\"\r\n";
    WriteFile(home_.RegistryFile("HKEY_CURRENT_USER"), user);
    WriteFile(rules_, "[Acme]\nPath=acme\nGroup=Sales Team\nNew=yes\nReply=yes\n");
    WriteFile(rules_.parent_path() / "acme" / "acme.htm",
              "<p>%mailbox.displayName%, %mailbox.department%, %mailbox.telephoneNumber%, "
              "%mailbox.manager.displayName%; %displayName% for %manager.displayName%, %manager.title%"
              "<img src=\"acme_files/logo.png\"></p>\n");
    WriteFile(rules_.parent_path() / "acme" / "acme_files" / "logo.png", "PNG");
  }

  ProgramResult Run(std::vector<std::string> arguments = {}) {
    arguments.push_back("/RULES:" + rules_.string());
    return RunAsDomainUser("anna", home_.home(), home_.data(), arguments);
  }

  // The text value, or "-" when the key or the value is missing.
  static std::string Value(const std::string& key, const std::string& name) {
    const auto open = platform::OpenUserRegistry()->Open(platform::RegistryRoot::CurrentUser, key);
    if (!open || !open->ValueExists(name)) return "-";
    return open->ReadString(name);
  }

  static constexpr const char* kOwn = "Anna@Corp.Example";
  static constexpr const char* kFrontDesk = "front.desk@CORP.example";
  static constexpr const char* kImap = "anna.private@imap.example";
  DataHome home_;
  std::filesystem::path rules_ = home_.home() / "netlogon" / "rules.ini";
  std::filesystem::path signatures_ = home_.data() / "microsoft" / "signatures";
};

// A preview names each value's source, the mailboxes' once per mailbox; the server gets
// the root entry's reading, the user's entry, one search for every mailbox, one read
// per manager and the two group searches.
TEST_F(SambaMailboxes, APreviewNamesEachMailboxsSourcesFromOneSearchForAll) {
  const int before = SambaSearches();
  const ProgramResult result = Run({"/PREVIEW:" + (home_.home() / "preview").string()});
  ASSERT_EQ(result.exitCode, 0) << testing::PrintToString(result.lines);
  EXPECT_EQ(SambaSearches() - before, 7);
  const std::string own = std::string("mailbox ") + kOwn, desk = std::string("mailbox ") + kFrontDesk;
  EXPECT_EQ(
      Starting(result.lines, "%"),
      (std::vector<std::string>{"%displayName% = Anna Berg  (from directory)",
                                "%manager.displayName% = Mona Manager  (from manager)",
                                "%manager.title% = Head of Sales  (from manager)",
                                "%mailbox.displayName% = Anna Berg  (from " + own + ")",
                                "%mailbox.department% = Sales  (from " + own + ")",
                                "%mailbox.telephoneNumber% = +1 555 0100  (from " + own + ")",
                                "%mailbox.manager.displayName% = Mona Manager  (from manager of " + own + ")",
                                "%mailbox.displayName% = Front Desk  (from " + desk + ")",
                                "%mailbox.department% = Reception  (from " + desk + ")",
                                "%mailbox.telephoneNumber% = +1 555 0111  (from " + desk + ")",
                                "%mailbox.manager.displayName% = Sam Boss  (from manager of " + desk + ")",
                                "%mailbox.displayName% = Sales Team  (from mailbox team@corp.example)",
                                "%mailbox.department% = Sales  (from mailbox team@corp.example)",
                                "%mailbox.telephoneNumber% = +1 555 0112  (from mailbox team@corp.example)",
                                "%mailbox.manager.displayName% =   (from empty)"}))
      << testing::PrintToString(result.lines);
  EXPECT_TRUE(Files(signatures_).empty());
}

// Each account whose address an entry holds gets its own copy filled from that entry,
// and names it as its defaults; the team mailbox, delegated but in no account, gets a
// copy and is no default; the IMAP account gets none. When Front Desk's account leaves
// the profile, its copy goes and the others stay.
TEST_F(SambaMailboxes, EachMailboxGetsItsCopyAndLosesItWithItsAccount) {
  ProgramResult result = Run();
  ASSERT_EQ(result.exitCode, 0) << testing::PrintToString(result.lines);
  EXPECT_EQ(Starting(result.lines, "Account anna.private"),
            (std::vector<std::string>{std::string("Account ") + kImap +
                                      " in profile Outlook: no directory entry holds " + kImap +
                                      ", so it gets no signature of its own"}));
  const std::string own = std::string("acme (") + kOwn + ")", desk = std::string("acme (") + kFrontDesk + ")",
                    team = "acme (team@corp.example)";
  const std::string user = "; Anna Berg for Mona Manager, Head of Sales";
  const std::map<std::string, std::string> files = {
      {own + ".htm", "<p>Anna Berg, Sales, +1 555 0100, Mona Manager" + user +
                         "<img src=\"acme%20%28Anna%40Corp.Example%29_files/logo.png\"></p>\r\n"},
      {own + ".txt", "Anna Berg, Sales, +1 555 0100, Mona Manager" + user + "\r\n"},
      {own + "_files", "<folder>"},
      {own + "_files/logo.png", "PNG"},
      {desk + ".htm", "<p>Front Desk, Reception, +1 555 0111, Sam Boss" + user +
                          "<img src=\"acme%20%28front.desk%40CORP.example%29_files/logo.png\"></p>\r\n"},
      {desk + ".txt", "Front Desk, Reception, +1 555 0111, Sam Boss" + user + "\r\n"},
      {desk + "_files", "<folder>"},
      {desk + "_files/logo.png", "PNG"},
      {team + ".htm", "<p>Sales Team, Sales, +1 555 0112, " + user +
                          "<img src=\"acme%20%28team%40corp.example%29_files/logo.png\"></p>\r\n"},
      {team + ".txt", "Sales Team, Sales, +1 555 0112, " + user + "\r\n"},
      {team + "_files", "<folder>"},
      {team + "_files/logo.png", "PNG"}};
  EXPECT_EQ(Files(signatures_), files);
  const std::map<std::string, std::string> defaults = {
      {"00000001", own}, {"00000002", desk}, {"00000003", "-"}};
  for (const auto& [key, copy] : defaults) {
    EXPECT_EQ(Value(kAccounts + key, "New Signature"), copy) << key;
    EXPECT_EQ(Value(kAccounts + key, "Reply-Forward Signature"), copy) << key;
  }

  std::string store = ReadFile(home_.RegistryFile("HKEY_CURRENT_USER"));
  const std::size_t key = store.find("[HKEY_CURRENT_USER" + kAccounts + "00000002]");
  ASSERT_NE(key, std::string::npos);
  store.erase(key, store.find("\n[", key) + 1 - key);
  WriteFile(home_.RegistryFile("HKEY_CURRENT_USER"), store);
  result = Run();
  ASSERT_EQ(result.exitCode, 0) << testing::PrintToString(result.lines);
  EXPECT_EQ(Starting(result.lines, "Removing acme"), (std::vector<std::string>{"Removing " + desk}));
  std::map<std::string, std::string> left = files;
  std::erase_if(left, [&](const auto& file) { return file.first.starts_with(desk); });
  EXPECT_EQ(Files(signatures_), left);
  EXPECT_EQ(Value(kAccounts + "00000001", "New Signature"), own);
}

}  // namespace
