// Whole runs of the built program against the test directory server: the exact lines
// it prints, the signature files it leaves and the registry store it writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "directory/directory.h"
#include "platform/account.h"
#include "platform/registry.h"
#include "support/posix/data_home.h"
#include "support/posix/kerberos_realm.h"
#include "support/posix/run_program_posix.h"
#include "support/run_program.h"
#include "support/slapd_server.h"
#include "support/stand_in_process.h"

namespace {

// Starts with a backslash and has no root, so it can follow "[HKEY_CURRENT_USER" in the store's
// text and also go to Open() with the root given apart. Tests cut it at the last backslash to
// reach the profile, or swap its last digit to reach account 00000002.
const std::string kAccount =
    "\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles\\OUTLOOK\\"
    "9375CFF0413111d3B88A00104B2A6676\\00000001";
const std::string kMailSettings = "\\Software\\Microsoft\\Office\\12.0\\Common\\MailSettings";
// "acme" as Outlook accounts hold it in a binary value: UTF-16 little-endian with a two-byte
// terminator. The length is given because the zero bytes would otherwise end the literal after
// "a": 4 characters of 2 bytes plus 2 make 10.
const std::string kAcmeName("a\0c\0m\0e\0\0\0", 10);

// Gives each test a home of its own with an Outlook 12 registry, one mail account and an "acme"
// template, then runs the real program on it as a child process. Tests judge a run by its exit
// code, its printed lines and what it left on disk, so state passes between two runs of one test
// only through those files.
class UpdateRun : public testing::Test {
 protected:
  // The version at the end of CurVer is what makes runs report "Using Outlook 12", and it has to
  // agree with the 12.0 in kMailSettings.
  UpdateRun() {
    WriteFile(
        home_.RegistryFile("HKEY_CLASSES_ROOT"),
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CLASSES_ROOT\\Outlook.Application\\CurVer]\r\n"
        "@=\"Outlook.Application.12\"\r\n");
    // The account has a provider but no signature values, so a first /APPLY has something to set.
    // "Other" is there to show that an update keeps the neighbours of the values it writes.
    WriteFile(home_.RegistryFile("HKEY_CURRENT_USER"),
              "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER" + kAccount +
                  "]\r\n\"MAPI Provider\"=dword:00000005\r\n\r\n[HKEY_CURRENT_USER" + kMailSettings +
                  "]\r\n\"Other\"=\"kept\"\r\n");
    // A template as a mail client's editor leaves it: 8-bit web page and rich text, a
    // UTF-16 plain text with a byte-order mark, and a companion folder.
    WriteFile(templateDir_ / "acme.htm", "<p>%displayName%</p>\n<p>Phone: %telephoneNumber%</p>\n");
    // %title% has no switch in any test, so this file shows the directory's value in each run that
    // deploys it.
    WriteFile(templateDir_ / "acme.rtf", "{\\rtf1 %title%\\par}\n");
    // The tab, the three trailing blanks and the missing last line break are deliberate: the
    // deployed text is expected with two spaces for the tab, no trailing blanks and a CRLF after
    // every line.
    WriteFile(templateDir_ / "acme.txt",
              std::string("\xFF\xFE", 2) + Utf16("Name:\t%displayName%   \r\n%company%"));
    // Has no placeholders. Its bytes are expected to arrive unaltered, and a change to it alone
    // must count as a change of the signature.
    WriteFile(templateDir_ / "acme_files" / "image001.png", "PNG");
  }

  // Low byte first, then a zero high byte, which is right for ASCII input only. The byte-order
  // mark is left to the caller.
  static std::string Utf16(const std::string& ascii) {
    std::string out;
    for (char c : ascii) out += std::string{c, '\0'};
    return out;
  }

  ProgramResult Run(std::vector<std::string> arguments, std::map<std::string, std::string> environment = {}) {
    // Set after the caller's entries, so a test that passes its own environment, as the Kerberos
    // one does, still cannot send the program to another home.
    environment["HOME"] = home_.home().string();
    environment["XDG_DATA_HOME"] = home_.data().string();
    return RunProgram(PENNROVE_EXE, arguments, environment);
  }

  // Every file below the user's data folder (signatures and registry store) with its
  // bytes, for telling whether a run changed any.
  std::map<std::string, std::string> DataFiles() const {
    std::map<std::string, std::string> files;
    // Folders are recorded too, so that one created or removed by a run shows up even when it is
    // empty.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home_.data())) {
      files[entry.path().string()] = entry.is_regular_file() ? ReadFile(entry.path()) : "<folder>";
    }
    return files;
  }

  // Ends with a slash so that file names can be appended directly, and so that adding "acme" gives
  // the very path the program prints.
  std::string Signatures() const { return (home_.data() / "microsoft" / "signatures").string() + "/"; }

  // The value as bytes, or "-" when the key or the value is missing.
  static std::string Value(const std::string& key, const std::string& name, bool binary) {
    // The registry is opened anew at each call, because the values of interest were written by
    // another process since the last look.
    const auto open = platform::OpenUserRegistry()->Open(platform::RegistryRoot::CurrentUser, key);
    if (!open || !open->ValueExists(name)) return "-";
    return binary ? open->ReadBinary(name) : open->ReadString(name);
  }

  // Must stay the first member: the initializer of templateDir_ uses it, and members are
  // initialized in the order of their declaration.
  DataHome home_;
  std::filesystem::path templateDir_ = home_.home() / "templates" / "acme";
  std::string address_ = TestDirectory().Address();
};

TEST_F(UpdateRun, CompleteUpdatePrintsEveryStageAndFillsInTheUsersData) {
  // No value switches here, so every placeholder is filled from the directory entry of the user
  // running the tests.
  const ProgramResult result = Run({"/PATH:" + templateDir_.string(), "/APPLY", "/DOMAIN:" + address_});
  EXPECT_EQ(result.exitCode, 0);
  // Compared in full, which fixes the positions other tests rely on: three banner lines, then the
  // Outlook version at index 3, the connection at 4 and the user at 5. There is no "Outlook left
  // running" line, since this run changes a setting.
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
                              "Account 00000001 in profile OUTLOOK",  // a key without "Account Name"
                              "Signature Applied",
                          }));
  // The directory's "Zoë": a character reference on the web page, and in the plain
  // text, whose template is ASCII, the Windows-1252 byte.
  EXPECT_EQ(ReadFile(Signatures() + "acme.htm"), "<p>Zo&#235; Current</p>\r\n<p>Phone: +1 555 0100</p>\r\n");
  EXPECT_EQ(ReadFile(Signatures() + "acme.rtf"), "{\\rtf1 Signature Tester\\par}\r\n");
  // The UTF-16 template comes out in 8-bit text without its byte-order mark: "ë" is the single
  // byte EB.
  EXPECT_EQ(ReadFile(Signatures() + "acme.txt"), "Name:  Zo\xEB Current\r\nCorp Example Ltd\r\n");
  EXPECT_EQ(ReadFile(Signatures() + "acme_files/image001.png"), "PNG");

  // Account values are read as binary, the common mail settings further down as strings; Value()
  // needs to be told which.
  EXPECT_EQ(Value(kAccount, "New Signature", true), kAcmeName);
  EXPECT_EQ(Value(kAccount, "Reply-Forward Signature", true), "-");  // no /REPLY
  EXPECT_EQ(Value(kMailSettings, "NewSignature", false), "-");       // no /FORCE
  EXPECT_EQ(Value(kMailSettings, "Other", false), "kept");
}

TEST_F(UpdateRun, ForcedReplyUpdateThenRemoveLeavesNothingOfTheSignature) {
  // The slash after the path must not cost the signature its name, which is the last folder,
  // "acme". "/VALUE-company:" sets an empty value, which differs from leaving the switch out.
  const ProgramResult update = Run({"/PATH:" + templateDir_.string() + "/", "/APPLY", "/REPLY", "/FORCE",
                                    "/DOMAIN:" + address_, "/VALUE-displayName:Jo Doe", "/VALUE-company:"});
  EXPECT_EQ(update.exitCode, 0);
  // Guards the end() - 4 below, which would step before the first line if the run had stopped
  // early.
  ASSERT_GE(update.lines.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(update.lines.end() - 4, update.lines.end()),
            (std::vector<std::string>{"Applying Signature to Outlook", "Account 00000001 in profile OUTLOOK",
                                      "Forcing Signature", "Signature Applied"}));
  // The template's second line holds only %company%, so the empty value leaves an empty line, not
  // a missing one.
  EXPECT_EQ(ReadFile(Signatures() + "acme.txt"), "Name:  Jo Doe\r\n\r\n");
  EXPECT_EQ(Value(kAccount, "Reply-Forward Signature", true), kAcmeName);
  EXPECT_EQ(Value(kMailSettings, "NewSignature", false), "acme");
  EXPECT_EQ(Value(kMailSettings, "Reply-Forward", false), "acme");

  // Shares the beginning "acme" with the signature being removed, so a removal that matched by
  // prefix would delete it too.
  WriteFile(Signatures() + "acme2.htm", "another signature");
  const ProgramResult remove = Run({"/DELETE:acme"});
  EXPECT_EQ(remove.exitCode, 0);
  // Skips the three banner lines. Removal contacts no directory, so no "Connecting to" line
  // follows the Outlook version.
  EXPECT_EQ(
      std::vector<std::string>(remove.lines.begin() + 3, remove.lines.end()),
      (std::vector<std::string>{"Using Outlook 12", "Removing acme", "Removing files", "Signature Removed"}));
  for (const char* gone : {"acme.htm", "acme.rtf", "acme.txt", "acme_files"}) {
    EXPECT_FALSE(std::filesystem::exists(Signatures() + gone)) << gone;
  }
  EXPECT_EQ(ReadFile(Signatures() + "acme2.htm"), "another signature");
  // The update above set all four values, so a "-" here means that the removal deleted them, not
  // that they were never there.
  for (const char* name : {"New Signature", "Reply-Forward Signature"})
    EXPECT_EQ(Value(kAccount, name, true), "-");
  for (const char* name : {"NewSignature", "Reply-Forward"})
    EXPECT_EQ(Value(kMailSettings, name, false), "-");
}

// A logon script runs the same update at every logon. Each step runs after the one
// before it, from the state it left, with a stand-in Outlook running: the signature is
// swapped only when its files would change (a companion folder counts both ways), and
// Outlook is closed only when a registry value must change. A failed run deploys,
// writes and closes nothing.
TEST_F(UpdateRun, ALogonWithNothingNewLeavesTheFilesAndOutlookAlone) {
  const std::string stray = Signatures() + "acme_files/stray.png";
  const std::string zeta = (home_.home() / "templates" / "zeta").string();
  WriteFile(zeta + "/zeta.htm", "<p>%displayName%</p>\n");
  // Every file below the user's data folder (signatures and registry store) with its
  // bytes and its modification time.
  const auto snapshot = [&] {
    std::map<std::string, std::pair<std::string, std::filesystem::file_time_type>> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home_.data())) {
      if (entry.is_regular_file())
        files[entry.path().string()] = {ReadFile(entry.path()), entry.last_write_time()};
    }
    return files;
  };
  const std::vector<std::string> acmeDeployed = {"Creating signature files in " + Signatures() + "acme",
                                                 "ReWriting acme.htm", "ReWriting acme.rtf",
                                                 "ReWriting acme.txt"};
  const std::vector<std::string> unchanged = {"Signature unchanged"};
  const std::string leftRunning = "Outlook left running: no setting changed";
  struct Step {
    const char* what;
    std::function<void()> prepare;
    std::vector<std::string> switches;  // after /APPLY and /DOMAIN
    std::vector<std::string> lines;     // from "Current user is" on
    bool filesChange;
    bool closesOutlook;
  };
  const std::vector<std::string> acme = {"/PATH:" + templateDir_.string()};
  const std::string user = "Current user is " + platform::UserName();
  const std::vector<std::string> applied = {"Applying Signature to Outlook",
                                            "Account 00000001 in profile OUTLOOK"};
  const auto lines = [&](const std::vector<std::string>& deploy, bool closes, const std::string& last) {
    std::vector<std::string> all = {user};
    all.insert(all.end(), deploy.begin(), deploy.end());
    all.push_back(closes ? "Closing Outlook" : leftRunning);
    all.insert(all.end(), applied.begin(), applied.end());
    all.push_back(last);
    return all;
  };
  const Step steps[] = {
      {"the first run", [] {}, acme, lines(acmeDeployed, true, "Signature Applied"), true, true},
      {"the same run again", [] {}, acme, lines(unchanged, false, "Nothing changed"), false, false},
      {"a changed placeholder value",
       [] {},
       {acme[0], "/VALUE-displayName:Jo Doe"},
       lines(acmeDeployed, false, "Signatures deployed"),
       true,
       false},
      {"the same value again",
       [] {},
       {acme[0], "/VALUE-displayName:Jo Doe"},
       lines(unchanged, false, "Nothing changed"),
       false,
       false},
      {"a changed picture of the companion folder",
       [&] { WriteFile(templateDir_ / "acme_files" / "image001.png", "PNG2"); },
       {acme[0], "/VALUE-displayName:Jo Doe"},
       lines(acmeDeployed, false, "Signatures deployed"),
       true,
       false},
      {"a file only the live companion folder holds",
       [&] { WriteFile(stray, "stray"); },
       {acme[0], "/VALUE-displayName:Jo Doe"},
       lines(acmeDeployed, false, "Signatures deployed"),
       true,
       false},
      {"a new account",
       [&] {
         const std::unique_ptr<platform::Registry> registry = platform::OpenUserRegistry();
         const auto accounts =
             registry->Open(platform::RegistryRoot::CurrentUser, kAccount.substr(0, kAccount.rfind('\\')));
         ASSERT_NE(accounts, nullptr);
         accounts->CreateSubKey("00000002")->WriteString("Email", "jo@example.org");
         registry->Save();
       },
       {acme[0], "/VALUE-displayName:Jo Doe"},
       {user, "Signature unchanged", "Closing Outlook", "Applying Signature to Outlook",
        "Account 00000001 in profile OUTLOOK", "Account 00000002 in profile OUTLOOK", "Signature Applied"},
       false,
       true},
      {"another template",
       [] {},
       {"/PATH:" + zeta, "/VALUE-displayName:Jo Doe"},
       {user, "Creating signature files in " + Signatures() + "zeta", "ReWriting zeta.htm",
        "Making zeta.txt from zeta.htm", "Closing Outlook", "Applying Signature to Outlook",
        "Account 00000001 in profile OUTLOOK", "Account 00000002 in profile OUTLOOK", "Signature Applied"},
       true,
       true},
  };
  int index = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.prepare();
    StandInProcess outlook(home_.home() / std::to_string(index++) / "outlook.exe", false);
    const auto before = snapshot();
    std::vector<std::string> arguments = step.switches;
    arguments.insert(arguments.end(), {"/APPLY", "/DOMAIN:" + address_});
    const ProgramResult result = Run(arguments);
    EXPECT_EQ(result.exitCode, 0);
    ASSERT_GE(result.lines.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(result.lines.begin() + 5, result.lines.end()), step.lines);
    EXPECT_EQ(snapshot() != before, step.filesChange || step.closesOutlook)
        << "files change with the signature, the registry store with a setting";
    EXPECT_EQ(outlook.WaitForEnd(std::chrono::milliseconds(step.closesOutlook ? 10000 : 0)),
              step.closesOutlook ? StandInProcess::Ending::Closed : StandInProcess::Ending::Running);
    EXPECT_FALSE(std::filesystem::exists(stray)) << "the swap drops what the template does not bring";
    for (const auto& entry : std::filesystem::directory_iterator(Signatures()))
      EXPECT_FALSE(entry.path().filename().string().starts_with(".pennrove-")) << entry.path();
  }
  EXPECT_EQ(ReadFile(Signatures() + "acme.txt"), "Name:  Jo Doe\r\nCorp Example Ltd\r\n");
  EXPECT_EQ(ReadFile(Signatures() + "acme_files/image001.png"), "PNG2");
  for (const std::string& account : {kAccount, kAccount.substr(0, kAccount.size() - 1) + "2"})
    EXPECT_EQ(Value(account, "New Signature", true), std::string("z\0e\0t\0a\0\0\0", 10)) << account;

  // A run that fails deploys, writes and closes nothing, as ever.
  StandInProcess outlook(home_.home() / "failed" / "outlook.exe", false);
  const auto before = snapshot();
  const ProgramResult failed = Run({acme[0], "/APPLY", "/DOMAIN:127.0.0.1:1"});
  EXPECT_EQ(failed.exitCode, 1);
  EXPECT_TRUE(failed.lines.back().starts_with("ERROR: Could not connect to directory 127.0.0.1:1"))
      << failed.lines.back();
  EXPECT_EQ(snapshot(), before);
  EXPECT_EQ(outlook.WaitForEnd(std::chrono::milliseconds(0)), StandInProcess::Ending::Running);
}

// A "VALUE-" switch settles only the placeholder it names in full; the others keep
// their directory values.
TEST_F(UpdateRun, ValueSwitchesSettleOnlyThePlaceholderTheyName) {
  // Asks the directory itself for the expected values, so the test does not depend on what the
  // entry of the current user holds. The empty attribute name yields the entry's distinguished
  // name, as "%%" does in a template.
  TDirectory directory;
  directory.Open(address_);
  ASSERT_TRUE(directory.ReadEntry("sAMAccountName", platform::UserName(), {"mail"}));
  const std::string mail = directory.ReadAttribute("mail");
  const std::string dn = directory.ReadAttribute("");
  // With an empty address, the case "/VALUE-mail:" could not be told from one that keeps the
  // directory's value.
  ASSERT_FALSE(mail.empty());
  ASSERT_FALSE(dn.empty());
  WriteFile(templateDir_ / "acme.htm", "%mail%|%%\n");
  // "mailNickname" begins with "mail" but must not settle it, with or without a value. Names match
  // in either case, the later of two switches wins, an empty value counts as settled, and an empty
  // name settles "%%".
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

// The attributes that each search below the base asked for, in name order, as the
// server's statistics log names them: a search's "conn=<n> op=<m> SRCH base=..." line
// is followed by "conn=<n> op=<m> SRCH attr=<name> <name>..." when it asks for any.
std::vector<std::vector<std::string>> EntrySearchAttributes(const std::string& log) {
  std::vector<std::vector<std::string>> searches;
  const std::string base = std::string(" SRCH base=\"") + SlapdServer::kBaseDn + "\"";
  for (std::size_t at = log.find(base); at != std::string::npos; at = log.find(base, at + 1)) {
    const std::size_t start = log.rfind(" conn=", at);
    const std::string attributes = log.substr(start, at - start) + " SRCH attr=";
    std::vector<std::string> names;
    const std::size_t found = log.find(attributes, at);
    if (found != std::string::npos) {
      std::istringstream line(
          log.substr(found + attributes.size(), log.find('\n', found) - found - attributes.size()));
      for (std::string name; line >> name;) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    searches.push_back(names);
  }
  return searches;
}

// The names that /VALUE- switches settle (in any letter case) are left out of the one
// search for the user's entry; the template's other placeholders are asked for.
TEST_F(UpdateRun, NamesThatValueSwitchesSettleAreNotAskedOfTheDirectory) {
  SlapdServer& server = TestDirectory();
  // Requests that earlier tests left queued at a frozen server reach its log late:
  // reading starts once the log has stood still for a moment.
  std::size_t logStart = 0;
  for (std::size_t size = 1; size != logStart;) {
    size = logStart;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    logStart = server.Log().size();
  }
  const ProgramResult result = Run(
      {"/PATH:" + templateDir_.string(), "/DOMAIN:" + address_, "/VALUE-TITLE:Chief", "/VALUE-company:Acme"});
  ASSERT_EQ(result.exitCode, 0);
  EXPECT_EQ(ReadFile(Signatures() + "acme.rtf"), "{\\rtf1 Chief\\par}\r\n");
  EXPECT_EQ(EntrySearchAttributes(server.Log().substr(logStart)),
            (std::vector<std::vector<std::string>>{{"displayName", "telephoneNumber"}}));
}

TEST_F(UpdateRun, UnreachableDirectoryEndsTheRunWithItsReason) {
  const std::string domain = "127.0.0.1:" + std::to_string(UnusedLoopbackPort());
  const ProgramResult result = Run({"/PATH:" + templateDir_.string(), "/DOMAIN:" + domain});
  EXPECT_EQ(result.exitCode, 1);
  // The error follows the connection line directly: "Current user is" appears only once the user's
  // entry has been read.
  EXPECT_EQ(std::vector<std::string>(result.lines.begin() + 3, result.lines.end()),
            (std::vector<std::string>{
                "Using Outlook 12", "Connecting to " + domain,
                "ERROR: Could not connect to directory " + domain + ": Can't contact LDAP server"}));
  // The fixture never creates this folder, so its mere existence would show that a deployment had
  // begun.
  EXPECT_FALSE(std::filesystem::exists(Signatures())) << "nothing is deployed after a failed connection";
}

// Runs against the directory server that answers only Kerberos clients, as Active
// Directory does, with the user's credentials in every state. A run that cannot read
// the user's entry fails before it touches anything: the signature deployed before
// (with a name of its own, so that a new deployment would show) stays byte for byte.
TEST_F(UpdateRun, KerberosOnlyDirectoryWithTheUsersCredentialsInEveryState) {
  const KerberosRealm& realm = TestKerberosRealm();
  const SlapdServer& server = KerberosTestDirectory();
  const std::string address = server.Address();
  const TempDir caches;
  realm.GetTicket("FILE:" + caches.sub("valid"), KerberosRealm::kRealm, std::chrono::hours(1));
  realm.GetTicket("DIR:" + caches.sub("collection"), KerberosRealm::kRealm, std::chrono::hours(1));
  realm.GetTicket("FILE:" + caches.sub("other-realm"), KerberosRealm::kOtherRealm, std::chrono::hours(1));
  realm.GetTicket("FILE:" + caches.sub("expired"), KerberosRealm::kRealm, std::chrono::seconds(1));
  const auto expired = std::chrono::steady_clock::now() + std::chrono::seconds(2);

  const std::string refused = "ERROR: Could not connect to directory " + address +
                              ": searching the user's entry failed: Server is unwilling to perform "
                              "(authentication required); bound anonymously: ";
  struct Case {
    const char* what;
    std::string cache;
    std::string lastLine;  // the beginning of the error line; "" for a complete run
    std::string reason;    // what the error line must also name
  };
  const Case cases[] = {
      {"valid ticket", "FILE:" + caches.sub("valid"), "", ""},
      {"ticket in a DIR: cache", "DIR:" + caches.sub("collection"), "", ""},
      {"no ticket", "FILE:" + caches.sub("missing"), refused + "no Kerberos credentials", ""},
      {"expired ticket", "FILE:" + caches.sub("expired"),
       refused + "the Kerberos bind failed: ", "Ticket expired"},
      {"ticket of a realm the directory does not trust", "FILE:" + caches.sub("other-realm"),
       refused + "the Kerberos bind failed: ",
       std::string("krbtgt/") + KerberosRealm::kRealm + "@" + KerberosRealm::kOtherRealm},
  };
  while (std::chrono::steady_clock::now() < expired)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Run({"/PATH:" + templateDir_.string(), "/APPLY", "/DOMAIN:" + address_,
                   "/VALUE-displayName:Earlier Name"})
                  .exitCode,
              0);
    const std::map<std::string, std::string> earlier = DataFiles();
    std::map<std::string, std::string> environment = realm.ClientEnvironment();
    environment["KRB5CCNAME"] = c.cache;
    const int searchesBefore = server.EntrySearchCount();
    const ProgramResult result =
        Run({"/PATH:" + templateDir_.string(), "/APPLY", "/DOMAIN:" + address}, environment);
    const std::vector<std::string> start = {"Using Outlook 12", "Connecting to " + address};
    ASSERT_GE(result.lines.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(result.lines.begin() + 3, result.lines.begin() + 5), start);
    EXPECT_EQ(server.EntrySearchCount() - searchesBefore, 1);
    if (c.lastLine.empty()) {
      EXPECT_EQ(result.exitCode, 0);
      EXPECT_EQ(std::vector<std::string>(result.lines.begin() + 5, result.lines.end()),
                (std::vector<std::string>{"Current user is " + platform::UserName(),
                                          "Creating signature files in " + Signatures() + "acme",
                                          "ReWriting acme.htm", "ReWriting acme.rtf", "ReWriting acme.txt",
                                          "Outlook left running: no setting changed",
                                          "Applying Signature to Outlook",
                                          "Account 00000001 in profile OUTLOOK", "Signatures deployed"}));
      EXPECT_EQ(ReadFile(Signatures() + "acme.htm"),
                "<p>Zo&#235; Current</p>\r\n<p>Phone: +1 555 0100</p>\r\n");
      EXPECT_EQ(ReadFile(Signatures() + "acme.rtf"), "{\\rtf1 Signature Tester\\par}\r\n");
    } else {
      EXPECT_EQ(result.exitCode, 1);
      EXPECT_EQ(result.lines.size(), 6u);
      EXPECT_TRUE(result.lines.back().starts_with(c.lastLine)) << result.lines.back();
      EXPECT_NE(result.lines.back().find(c.reason), std::string::npos) << result.lines.back();
      EXPECT_EQ(DataFiles(), earlier) << "the signature deployed before stays as it was";
    }
  }
}

TEST_F(UpdateRun, ExtractCopiesTheSignatureOut) {
  ASSERT_EQ(Run({"/PATH:" + templateDir_.string(), "/VALUE-displayName:X", "/DOMAIN:" + address_}).exitCode,
            0);
  const std::string out = (home_.home() / "out" / "acme").string();
  // With /EXTRACT the path names the target, not a template. The folder does not exist yet, so the
  // program has to create it.
  const ProgramResult result = Run({"/EXTRACT:acme", "/PATH:" + out});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.lines.back(), "Signature Extracted");
  // Compared with the deployed page, not the template: what is copied out has its placeholders
  // already filled in.
  EXPECT_EQ(ReadFile(out + "/acme.htm"), ReadFile(Signatures() + "acme.htm"));
  EXPECT_TRUE(std::filesystem::exists(out + "/acme_files/image001.png"));
}

// A directory value over 64 KB is left out with a warning that names its attribute;
// one of 64 KB is written.
TEST_F(UpdateRun, DirectoryValueOverTheBoundCountsAsEmptyWithAWarning) {
  WriteFile(templateDir_ / "acme.htm", "<p>%info%|%street%</p>\n");
  // Leaves the web page as the only file to fill in, so the run's output concerns these two values
  // alone.
  std::filesystem::remove(templateDir_ / "acme.rtf");
  std::filesystem::remove(templateDir_ / "acme.txt");
  const ProgramResult result = Run({"/PATH:" + templateDir_.string(), "/DOMAIN:" + address_});
  EXPECT_EQ(result.exitCode, 0);
  // Exactly one warning: none for street, which is at the bound, and no failure either, as the
  // exit code shows.
  EXPECT_EQ(std::count(result.lines.begin(), result.lines.end(),
                       "WARNING: The directory value of info is over 64 KB and counts as empty"),
            1);
  // Nothing stands before the bar because info counts as empty. After it come all 65536 characters
  // of street, so the bound itself is still allowed and nothing is cut short.
  EXPECT_EQ(ReadFile(Signatures() + "acme.htm"), "<p>|" + std::string(64 * 1024, 's') + "</p>\r\n");
}

// Where the domain's DNS name tells the search base (corp.example: dc=corp,dc=example),
// a run reads no root entry; where the server holds nothing there (people.example), or
// holds no such user there, the root entry says where to look, and the run ends as one
// that read it first. The test suite runs this test with a hosts file of its own that
// names corp.example and people.example as 127.0.0.1 (tests/CMakeLists.txt).
TEST_F(UpdateRun, TheDomainsNameGivesTheSearchBaseAndTheRootEntryMendsAWrongOne) {
  SlapdServer& server = TestDirectory();
  const std::string port = address_.substr(address_.find(':'));
  struct Case {
    std::string domain;
    std::vector<std::string> extra;  // switches
    std::vector<std::string> bases;  // of every search, in turn, as slapd logs them ("": the root entry)
    int exitCode;
  };
  const Case cases[] = {
      {"corp.example", {}, {"dc=corp,dc=example"}, 0},
      {"people.example", {}, {"dc=people,dc=example", "", "dc=corp,dc=example"}, 0},
      {"127.0.0.1", {}, {"", "dc=corp,dc=example"}, 0},
      {"corp.example", {"/SEARCH:roomNumber"}, {"dc=corp,dc=example", ""}, 1},
  };
  std::vector<std::string> reference;  // the lines after "Connecting to"
  for (const Case& c : cases) {
    std::filesystem::remove_all(home_.data() / "microsoft");
    const std::string domain = c.domain + port;
    std::vector<std::string> arguments = {"/PATH:" + templateDir_.string(), "/DOMAIN:" + domain};
    arguments.insert(arguments.end(), c.extra.begin(), c.extra.end());
    const std::size_t logStart = server.Log().size();
    const ProgramResult result = Run(arguments);
    const std::string log = server.Log().substr(logStart);
    ASSERT_EQ(result.exitCode, c.exitCode) << domain << "\n"
                                           << (result.lines.empty() ? "" : result.lines.back());
    std::vector<std::string> bases;
    const std::string search = " SRCH base=\"";
    for (std::size_t at = log.find(search); at != std::string::npos; at = log.find(search, at + 1)) {
      const std::size_t start = at + search.size();
      bases.push_back(log.substr(start, log.find('"', start) - start));
    }
    EXPECT_EQ(bases, c.bases) << domain;
    if (c.exitCode != 0) {
      EXPECT_EQ(result.lines.back(), "ERROR: No directory entry for " + platform::UserName() +
                                         " (searched roomNumber=" + platform::UserName() +
                                         " under dc=corp,dc=example)")
          << "the base the server announces";
      continue;
    }
    const auto connecting = std::find(result.lines.begin(), result.lines.end(), "Connecting to " + domain);
    ASSERT_NE(connecting, result.lines.end()) << domain;
    const std::vector<std::string> after(connecting + 1, result.lines.end());
    if (reference.empty()) reference = after;
    EXPECT_EQ(after, reference) << domain;
    EXPECT_EQ(ReadFile(Signatures() + "acme.htm"), "<p>Zo&#235; Current</p>\r\n<p>Phone: +1 555 0100</p>\r\n")
        << domain;
  }
}

// ERROR and WARNING lines go to standard error as well, for a script that reads it
// apart; where it is the very file of standard output (2>&1, a terminal) each line
// stands there once.
TEST(ErrorLines, GoToStandardErrorOnceWhereverItPoints) {
  DataHome home;
  const std::map<std::string, std::string> environment = {{"HOME", home.home().string()},
                                                          {"XDG_DATA_HOME", home.data().string()}};
  const std::string missing = (home.home() / "acme").string();
  const std::vector<std::string> errors = {"WARNING: Outlook is not installed",
                                           "ERROR: Could not find template file: " + missing + "/acme.htm"};
  const std::string apart = (home.data() / "stderr.txt").string();
  const auto count = [](const std::vector<std::string>& lines, const std::string& line) {
    return std::count(lines.begin(), lines.end(), line);
  };
  const ProgramResult separate = RunPreparedProgram(PENNROVE_EXE, {"/PATH:" + missing}, environment, [&] {
    const int file = open(apart.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (file < 0 || dup2(file, STDERR_FILENO) < 0) _exit(126);
  });
  EXPECT_EQ(separate.exitCode, 1);
  std::string expected;
  for (const std::string& line : errors) {
    EXPECT_EQ(count(separate.lines, line), 1) << line;
    expected += line + "\n";
  }
  EXPECT_EQ(ReadFile(apart), expected);

  const ProgramResult merged = RunPreparedProgram(PENNROVE_EXE, {"/PATH:" + missing}, environment, [] {
    if (dup2(STDOUT_FILENO, STDERR_FILENO) < 0) _exit(126);
  });
  EXPECT_EQ(merged.exitCode, 1);
  for (const std::string& line : errors) EXPECT_EQ(count(merged.lines, line), 1) << line;
}

// The lines that speak of Outlook (the banner aside) come only where the run works on
// Outlook: where it is installed, or where no mail client is found at all; never on a
// desk with Thunderbird alone, nor with /CLIENT:thunderbird.
TEST(MailClientLines, OutlookIsSpokenOfOnlyWhereTheRunWorksOnIt) {
  struct Case {
    bool outlook, thunderbird;
    std::vector<std::string> switches;
    std::vector<std::string> outlookLines;
  };
  const std::vector<std::string> none = {"Using Outlook none", "WARNING: Outlook is not installed",
                                         "Outlook left running: no setting changed"};
  const std::vector<std::string> twelve = {"Using Outlook 12", "Outlook left running: no setting changed"};
  const std::vector<Case> cases = {
      {false, false, {}, none},
      {false, true, {}, {}},
      {true, true, {}, twelve},
      {true, true, {"/CLIENT:thunderbird"}, {}},
      {false, true, {"/CLIENT:outlook"}, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.switches) + (c.outlook ? " Outlook" : "") +
                 (c.thunderbird ? " Thunderbird" : ""));
    DataHome home;
    WriteFile(home.data() / "acme" / "acme.htm", "<p>%title%</p>\n");
    if (c.outlook)
      WriteFile(
          home.RegistryFile("HKEY_CLASSES_ROOT"),
          "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CLASSES_ROOT\\Outlook.Application\\CurVer]\r\n"
          "@=\"Outlook.Application.12\"\r\n");
    if (c.thunderbird) {
      WriteFile(home.home() / ".thunderbird" / "profiles.ini",
                "[Profile0]\nName=default\nIsRelative=1\nPath=p1\n");
      WriteFile(home.home() / ".thunderbird" / "p1" / "prefs.js", "");
    }
    std::vector<std::string> arguments = {"/PATH:" + (home.data() / "acme").string(),
                                          "/DOMAIN:" + TestDirectory().Address()};
    arguments.insert(arguments.end(), c.switches.begin(), c.switches.end());
    const ProgramResult result = RunProgram(
        PENNROVE_EXE, arguments, {{"HOME", home.home().string()}, {"XDG_DATA_HOME", home.data().string()}});
    EXPECT_EQ(result.exitCode, 0) << testing::PrintToString(result.lines);
    std::vector<std::string> outlookLines;
    for (std::size_t i = 1; i < result.lines.size(); ++i) {
      if (result.lines[i].find("Outlook") != std::string::npos) outlookLines.push_back(result.lines[i]);
    }
    EXPECT_EQ(outlookLines, c.outlookLines) << testing::PrintToString(result.lines);
  }
}

}  // namespace
