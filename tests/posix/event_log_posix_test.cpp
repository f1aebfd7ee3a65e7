#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>

#include "main/form1.h"
#include "main/own_key.h"
#include "platform/account.h"
#include "platform/event_log.h"
#include "platform/processes.h"
#include "platform/registry.h"
#include "support/posix/data_home.h"
#include "support/slapd_server.h"
#include "support/syslog_receiver.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::string Prefix(int priority) {
  return "<" + std::to_string(priority) + ">Pennrove[" + std::to_string(getpid()) + "]: ";
}

// A log that refuses its entries changes nothing of the run: its lines and its exit
// status are those of a run whose entries were written.
TEST(RunJob, ARefusedLogChangesNothingOfTheRun) {
  DataHome home;
  const std::vector<std::string> arguments = {"pennrove", "/PATH:" + (home.data() / "acme").string()};
  SyslogReceiver log;
  std::ostringstream heard, refused;
  EXPECT_EQ(TForm1(arguments, heard, log.target()).RunJob(), 1);
  EXPECT_EQ(TForm1(arguments, refused, "/nonexistent/pennrove-log-socket").RunJob(), 1);
  EXPECT_EQ(refused.str(), heard.str());
  EXPECT_FALSE(log.Received().empty());
}

// The writer says why an entry was not written: the socket it tried and the system's
// reason.
TEST(EventLogWriter, ARefusedEntryComesBackWithItsReason) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/nonexistent/pennrove-log-socket",
       "Could not write event 7 to /nonexistent/pennrove-log-socket: No such file or directory"},
      {std::string(200, 'x'),
       "Could not write event 7 to " + std::string(200, 'x') + ": the socket's name is too long"},
  };
  for (const auto& [target, reason] : cases)
    EXPECT_EQ(platform::EventLogWriter("Pennrove", target).Report(platform::EventType::Error, 7, "m"),
              reason);
}

TEST(RunJob, HelpWritesNoEventLogEntry) {
  SyslogReceiver log;
  std::ostringstream out;
  TForm1 form({"pennrove", "/?"}, out, log.target());
  EXPECT_EQ(form.RunJob(), 0);
  EXPECT_TRUE(log.Received().empty());
}

// The entries `log` received, with the seconds of a closing entry written "N".
std::vector<std::string> Entries(SyslogReceiver& log) {
  std::vector<std::string> entries = log.Received();
  for (std::string& entry : entries)
    entry = std::regex_replace(entry, std::regex(", [0-9.]+ s \\(user "), ", N s (user ");
  return entries;
}

// Every "ERROR: " and "WARNING: " line of a run is also an entry, in the order printed,
// with the line's text after its prefix, the user's name, and the identifier of its kind
// (the generic one of its type when it has none), and every run ends with an entry that
// says how it ended; a run with /PREVIEW writes none, not even for the lines that refuse
// the preview itself.
TEST(RunJob, EveryErrorAndWarningLineIsAnEntryOfItsKindExceptInAPreview) {
  DataHome home;
  const std::string acme = (home.data() / "acme").string();
  const std::string preview = "/PREVIEW:" + (home.home() / "preview").string();
  const std::string user = " (user " + platform::UserName() + ")";
  const std::string noOutlook = Prefix(12) + "event 112: Outlook is not installed" + user;
  const std::string missing =
      Prefix(11) + "event 103: Could not find template file: " + acme + "/acme.htm" + user;
  const std::string failed = Prefix(14) +
                             "event 100: Run failed: 0 signatures deployed, 0 unchanged, 0 removed, 0 "
                             "settings written, 0 defaults set, N s" +
                             user;
  const std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>> cases = {
      {{"pennrove", "/PATH:" + acme}, {noOutlook, missing, failed}},
      {{"pennrove", "/APLY", "/PATH:" + acme},
       {Prefix(11) + "event 107: Unknown switch /APLY (did you mean /APPLY?)" + user, failed}},
      {{"pennrove", "/USER:jdoe"}, {Prefix(11) + "event 107: /USER works only with /PREVIEW" + user, failed}},
      {{"pennrove", "/DELETE:a/b"}, {Prefix(11) + "event 2: Invalid signature name: a/b" + user, failed}},
      {{"pennrove", "/PATH:" + acme, "/DOMAIN:"}, {noOutlook, missing, failed}},
      {{"pennrove", "/APLY", "/PATH:" + acme, preview}, {}},
      {{"pennrove", "/PREVIEW"}, {}},
      {{"pennrove", "/DELETE:acme", preview}, {}},
  };
  for (const auto& [arguments, entries] : cases) {
    SyslogReceiver log;
    std::ostringstream out;
    TForm1 form(arguments, out, log.target());
    EXPECT_EQ(form.RunJob(), 1);
    EXPECT_EQ(Entries(log), entries) << testing::PrintToString(arguments) << "\n" << out.str();
  }
}

// The kinds a filter tells apart, each from a run that fails in that way, and a run
// that completes: its closing entry counts what it did.
TEST(RunJob, EachKindOfFailureHasItsIdentifier) {
  DataHome home;
  const fs::path templates = home.data() / "templates";
  WriteFile(templates / "acme" / "acme.htm", "<p>%title%</p>\n");
  fs::create_directories(templates / "linked");
  WriteFile(templates / "linked" / "linked.htm", "<p>%title%</p>\n");
  fs::create_symlink("/etc", templates / "linked" / "linked_files");
  WriteFile(templates / "rules.ini", "[A]\nGroup Sales\n");
  const std::string address = TestDirectory().Address();
  const std::string acme = "/PATH:" + (templates / "acme").string();
  const std::vector<std::tuple<std::vector<std::string>, int, std::uint32_t>> cases = {
      {{acme, "/DOMAIN:127.0.0.1:1"}, 1, 101},
      {{acme, "/DOMAIN:" + address, "/SEARCH:title"}, 1, 102},
      {{"/PATH:" + (templates / "linked").string(), "/DOMAIN:" + address}, 1, 104},
      {{"/RULES:" + (templates / "rules.ini").string(), "/DOMAIN:" + address}, 1, 105},
      {{acme, "/DOMAIN:" + address}, 0, 0},
  };
  for (const auto& [switches, status, identifier] : cases) {
    SCOPED_TRACE(testing::PrintToString(switches));
    SyslogReceiver log;
    std::ostringstream out;
    std::vector<std::string> arguments = {"pennrove"};
    arguments.insert(arguments.end(), switches.begin(), switches.end());
    TForm1 form(arguments, out, log.target());
    EXPECT_EQ(form.RunJob(), status) << out.str();
    const std::vector<std::string> entries = Entries(log);
    ASSERT_FALSE(entries.empty());
    const std::string ended = status == 0 ? "event 100: Run completed: 1 signatures deployed, 0 unchanged"
                                          : "event 100: Run failed: ";
    EXPECT_NE(entries.back().find(ended), std::string::npos) << entries.back();
    if (identifier != 0) {
      const std::string kind = "event " + std::to_string(identifier) + ": ";
      EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [&](const std::string& entry) {
        return entry.find(kind) != std::string::npos;
      })) << testing::PrintToString(entries);
    }
  }
}

// The last line says what a run did, and its closing entry counts the same: a logon
// script and a fleet's log read one story. The runs follow one another on one user.
TEST(RunJob, TheLastLineAndTheClosingEntryAgree) {
  DataHome home;
  const std::string settings = "\\Software\\Microsoft\\Office\\12.0\\Common\\MailSettings";
  WriteFile(home.RegistryFile("HKEY_CLASSES_ROOT"),
            "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CLASSES_ROOT\\Outlook.Application\\CurVer]\r\n"
            "@=\"Outlook.Application.12\"\r\n");
  WriteFile(home.RegistryFile("HKEY_CURRENT_USER"),
            "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows "
            "NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles\\OUTLOOK\\"
            "9375CFF0413111d3B88A00104B2A6676\\00000001]\r\n\"MAPI Provider\"=dword:00000005\r\n\r\n"
            "[HKEY_CURRENT_USER" +
                settings + "]\r\n");
  const fs::path acme = home.data() / "templates" / "acme";
  WriteFile(acme / "acme.htm", "<p>%title%</p>\n");
  const std::string preview = (home.home() / "preview").string();
  const std::string user = " (user " + platform::UserName() + ")";
  struct Step {
    std::vector<std::string> switches;  // after /PATH and /DOMAIN
    std::string last;
    std::string counts;  // of the closing entry; empty: no entry
  };
  const std::vector<Step> steps = {
      {{},
       "Signatures deployed",
       "1 signatures deployed, 0 unchanged, 0 removed, 0 settings written, 0 defaults set"},
      {{"/APPLY"},
       "Signature Applied",
       "0 signatures deployed, 1 unchanged, 0 removed, 1 settings written, 1 defaults set"},
      {{"/APPLY"},
       "Nothing changed",
       "0 signatures deployed, 1 unchanged, 0 removed, 0 settings written, 0 defaults set"},
      {{"/APPLY", "/FORCE", "/PREVIEW:" + preview}, "Preview written to " + preview, ""},
      {{"/FORCE"},
       "Signature Applied",
       "0 signatures deployed, 1 unchanged, 0 removed, 1 settings written, 1 defaults set"},
      // Clearing the forced default is a change, and sets none.
      {{},
       "Signatures deployed",
       "0 signatures deployed, 1 unchanged, 0 removed, 1 settings written, 0 defaults set"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::PrintToString(step.switches));
    std::vector<std::string> arguments = {"pennrove", "/PATH:" + acme.string(),
                                          "/DOMAIN:" + TestDirectory().Address()};
    arguments.insert(arguments.end(), step.switches.begin(), step.switches.end());
    SyslogReceiver log;
    std::ostringstream out;
    EXPECT_EQ(TForm1(arguments, out, log.target()).RunJob(), 0) << out.str();
    std::string text = out.str();
    text.pop_back();
    EXPECT_EQ(text.substr(text.rfind('\n') + 1), step.last);
    const std::vector<std::string> entries = Entries(log);
    if (step.counts.empty()) {
      EXPECT_TRUE(entries.empty()) << testing::PrintToString(entries);
    } else {
      ASSERT_FALSE(entries.empty());
      EXPECT_EQ(entries.back(), Prefix(14) + "event 100: Run completed: " + step.counts + ", N s" + user);
    }
  }
}

// A kiosk without any mail client hears of the missing Outlook (and of its missing
// profile) at the user's first logon there, with their entries, and not at the next
// ones; again when the user's roaming registry comes from another machine where it was
// said, and once a mail client was found in between. A preview always says it.
TEST(RunJob, AMissingOutlookIsSaidOncePerUserAndMachine) {
  DataHome home;
  const fs::path acme = home.data() / "templates" / "acme";
  WriteFile(acme / "acme.htm", "<p>%title%</p>\n");
  const fs::path thunderbird = home.home() / ".thunderbird";
  const auto roamFrom = [](const std::string& machine) {
    const std::unique_ptr<platform::Registry> registry = platform::OpenUserRegistry();
    NoteNoMailClient(*registry, platform::MachineName(), false);
    NoteNoMailClient(*registry, machine, true);
    registry->Save();
  };
  const auto installThunderbird = [&] {
    WriteFile(thunderbird / "profiles.ini", "[Profile0]\nName=default\nIsRelative=1\nPath=p1\n");
    WriteFile(thunderbird / "p1" / "prefs.js",
              "user_pref(\"mail.accountmanager.accounts\", \"account1\");\n"
              "user_pref(\"mail.account.account1.identities\", \"id1\");\n"
              "user_pref(\"mail.identity.id1.useremail\", \"jo@corp.example\");\n");
  };
  const std::string preview = "/PREVIEW:" + (home.home() / "preview").string();
  enum class Heard { Warnings, Nothing, Thunderbird };
  struct Step {
    std::string what;
    std::function<void()> before;
    std::vector<std::string> switches;
    Heard heard;
  };
  const std::vector<Step> steps = {
      {"the first logon", {}, {}, Heard::Warnings},
      {"the next logon", {}, {}, Heard::Nothing},
      {"a preview", {}, {preview}, Heard::Warnings},
      {"a logon after the preview", {}, {}, Heard::Nothing},
      {"a registry from another machine", [&] { roamFrom("kiosk-7"); }, {}, Heard::Warnings},
      {"the next logon there", {}, {}, Heard::Nothing},
      {"a logon with Thunderbird", installThunderbird, {}, Heard::Thunderbird},
      {"a logon once Thunderbird is gone", [&] { fs::remove_all(thunderbird); }, {}, Heard::Warnings},
      {"the next logon again", {}, {}, Heard::Nothing},
  };
  const std::string user = " (user " + platform::UserName() + ")";
  const std::vector<std::string> warnings = {"WARNING: Outlook is not installed",
                                             "WARNING: No Outlook profile OUTLOOK"};
  const std::vector<std::string> warningEntries = {Prefix(12) + "event 112: Outlook is not installed" + user,
                                                   Prefix(12) + "event 3: No Outlook profile OUTLOOK" + user};
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.before) step.before();
    std::vector<std::string> arguments = {"pennrove", "/PATH:" + acme.string(), "/APPLY",
                                          "/DOMAIN:" + TestDirectory().Address()};
    arguments.insert(arguments.end(), step.switches.begin(), step.switches.end());
    SyslogReceiver log;
    std::ostringstream out;
    ASSERT_EQ(TForm1(arguments, out, log.target()).RunJob(), 0) << out.str();
    std::vector<std::string> lines;
    std::istringstream printed(out.str());
    for (std::string line; std::getline(printed, line);) lines.push_back(line);
    const auto has = [](const std::vector<std::string>& all, const std::string& one) {
      return std::find(all.begin(), all.end(), one) != all.end();
    };
    const std::vector<std::string> entries = Entries(log);
    EXPECT_EQ(has(lines, "Using Outlook none"), step.heard != Heard::Thunderbird) << out.str();
    for (std::size_t i = 0; i < warnings.size(); ++i) {
      EXPECT_EQ(has(lines, warnings[i]), step.heard == Heard::Warnings) << warnings[i] << "\n" << out.str();
      const bool entered = step.heard == Heard::Warnings && step.switches.empty();
      EXPECT_EQ(has(entries, warningEntries[i]), entered) << testing::PrintToString(entries);
    }
  }
}

}  // namespace
