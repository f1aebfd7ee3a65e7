// Settings by policy on POSIX: the policy file stands in for the switches a command
// line does not give, the command line wins, and a preview says where each setting
// came from. The runs are this process's own, given a policy file of the test's.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "main/form1.h"
#include "platform/account.h"
#include "support/posix/data_home.h"
#include "support/slapd_server.h"
#include "support/syslog_receiver.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

const std::string kAccount =
    "\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows Messaging Subsystem\\Profiles\\OUTLOOK\\"
    "9375CFF0413111d3B88A00104B2A6676\\00000001";

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class PolicyRun : public testing::Test {
 protected:
  PolicyRun() {
    WriteFile(
        home_.RegistryFile("HKEY_CLASSES_ROOT"),
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CLASSES_ROOT\\Outlook.Application\\CurVer]\r\n"
        "@=\"Outlook.Application.12\"\r\n");
    WriteFile(home_.RegistryFile("HKEY_CURRENT_USER"),
              "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER" + kAccount +
                  "]\r\n\"MAPI Provider\"=dword:00000005\r\n");
    WriteFile(acme_ / "acme.htm", "<p>%title%</p>\n");
    WriteFile(rules_, "[Everyone]\nPath=acme\nNew=yes\n");
  }

  struct Result {
    int status;
    std::vector<std::string> lines;
    std::vector<std::string> entries;  // of the event log
  };

  // Runs the program with `switches` and the policy file holding `policy`.
  Result Run(const std::vector<std::string>& switches, const std::string& policy) {
    WriteFile(policy_, policy);
    std::vector<std::string> arguments = {"pennrove"};
    arguments.insert(arguments.end(), switches.begin(), switches.end());
    SyslogReceiver log;
    std::ostringstream out;
    const int status = TForm1(arguments, out, log.target(), nullptr, policy_.string()).RunJob();
    return {status, Lines(out.str()), log.Received()};
  }

  DataHome home_;
  fs::path acme_ = home_.home() / "templates" / "acme";
  fs::path rules_ = home_.home() / "templates" / "rules.ini";
  fs::path policy_ = home_.home() / "etc" / "policy.ini";
  std::string address_ = TestDirectory().Address();
};

// Each setting the administrative templates offer, set in the policy file, takes
// effect, and a preview names it with its source; the settings the command line gives
// are named as its own.
TEST_F(PolicyRun, APreviewNamesEachSettingAndWhereItCameFrom) {
  const std::string path = "/PATH:" + acme_.string();
  const std::string domain = "/DOMAIN:" + address_;
  const auto fromPolicy = [](const std::string& line) { return line + "  (from machine policy)"; };
  const auto fromCommandLine = [](const std::string& line) { return line + "  (from command line)"; };
  struct Case {
    std::string policy;
    std::vector<std::string> switches;  // beside /PREVIEW
    std::vector<std::string> sources;   // the lines after the banner
  };
  const std::vector<Case> cases = {
      {"PATH=" + acme_.string(), {domain}, {fromPolicy(path), fromCommandLine(domain)}},
      {"RULES=" + rules_.string(),
       {domain},
       {fromPolicy("/RULES:" + rules_.string()), fromCommandLine(domain)}},
      {"DOMAIN=" + address_, {path}, {fromCommandLine(path), fromPolicy(domain)}},
      {"search = \"uid\"",
       {path, domain},
       {fromCommandLine(path), fromCommandLine(domain), fromPolicy("/SEARCH:uid")}},
      {"PROFILE=OUTLOOK",
       {path, domain},
       {fromCommandLine(path), fromCommandLine(domain), fromPolicy("/PROFILE:OUTLOOK")}},
      {"APPLY=1", {path, domain}, {fromCommandLine(path), fromCommandLine(domain), fromPolicy("/APPLY")}},
      {"APPLY=1\nREPLY=1",
       {path, domain},
       {fromCommandLine(path), fromCommandLine(domain), fromPolicy("/APPLY"), fromPolicy("/REPLY")}},
      {"FORCE=1", {path, domain}, {fromCommandLine(path), fromCommandLine(domain), fromPolicy("/FORCE")}},
      {"NOCLOSE=1", {path, domain}, {fromCommandLine(path), fromCommandLine(domain), fromPolicy("/NOCLOSE")}},
      {"; off by policy\nAPPLY=0",
       {path, domain},
       {fromCommandLine(path), fromCommandLine(domain), fromPolicy("/APPLY off")}},
      // The command line wins: its /PATH and /APPLY stand, the policy's are not used.
      {"[Pennrove]\nPATH=/elsewhere\nAPPLY=0\nFORCE=1",
       {path, domain, "/APPLY"},
       {fromCommandLine(path), fromCommandLine(domain), fromCommandLine("/APPLY"), fromPolicy("/FORCE")}},
  };
  const std::string preview = (home_.home() / "preview").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.policy);
    std::vector<std::string> switches = c.switches;
    switches.push_back("/PREVIEW:" + preview);
    const Result result = Run(switches, c.policy);
    EXPECT_EQ(result.status, 0) << testing::PrintToString(result.lines);
    ASSERT_GT(result.lines.size(), 3 + c.sources.size());
    EXPECT_EQ(std::vector<std::string>(result.lines.begin() + 3, result.lines.begin() + 3 + c.sources.size()),
              c.sources);
    EXPECT_EQ(result.lines[3 + c.sources.size()], "Using Outlook 12");
    EXPECT_EQ(result.lines.back(), "Preview written to " + preview);
    const auto has = [&](const std::string& line) {
      return std::find(result.lines.begin(), result.lines.end(), line) != result.lines.end();
    };
    const bool applies = c.policy.find("APPLY=1") != std::string::npos ||
                         std::find(switches.begin(), switches.end(), "/APPLY") != switches.end();
    EXPECT_EQ(has("Applying Signature to Outlook"), applies);
    EXPECT_EQ(has("Forcing Signature"), c.policy.find("FORCE=1") != std::string::npos);
    EXPECT_EQ(has("Template Everyone applies"), c.policy.starts_with("RULES="));
  }
}

// One logon script without arguments serves the fleet: the policy names the template,
// the directory and the default, and the run sets it. Without a policy, such a run
// looks for the template beside the program, as ever.
TEST_F(PolicyRun, ARunWithoutSwitchesTakesItsSettingsFromThePolicy) {
  const Result ruled = Run({}, "RULES=" + rules_.string() + "\nDOMAIN=" + address_ + "\n");
  EXPECT_EQ(ruled.status, 0) << testing::PrintToString(ruled.lines);
  EXPECT_EQ(ruled.lines.back(), "Signature Applied");
  EXPECT_TRUE(fs::exists(home_.data() / "microsoft" / "signatures" / "acme.htm"));
  EXPECT_NE(ReadFile(home_.RegistryFile("HKEY_CURRENT_USER")).find("\"New Signature\"=hex:61,00,63,00"),
            std::string::npos);

  const Result plain = Run({}, "PATH=" + acme_.string() + "\nDOMAIN=" + address_ + "\n");
  EXPECT_EQ(plain.status, 0) << testing::PrintToString(plain.lines);
  EXPECT_EQ(plain.lines.back(), "Nothing changed") << "the rules run deployed the same signature";

  const Result none = Run({}, "");
  EXPECT_EQ(none.status, 1);
  EXPECT_TRUE(none.lines.back().starts_with("ERROR: Could not find template file: ")) << none.lines.back();
  EXPECT_TRUE(none.lines.back().ends_with("template.htm")) << none.lines.back();
}

// A value the program cannot use is one warning naming it, an event of its own kind,
// and the run goes on with the rest; so is a policy file it must not read.
TEST_F(PolicyRun, AValueOfAnUnknownNameOrTheWrongTypeIsAWarning) {
  const std::string where = policy_.string() + ", line ";
  const std::string rest = "PATH=" + acme_.string() + "\nDOMAIN=" + address_ + "\n";
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"PAHT=/x\n" + rest, {"Unknown policy value PAHT in " + where + "1 is ignored"}},
      {"APPLY=yes\n" + rest, {"Policy value APPLY in " + where + "1 is ignored: it must be 0 or 1"}},
      {rest + "NOCLOSE\n", {"Policy line NOCLOSE in " + where + "3 is ignored: it must be NAME=value"}},
  };
  for (const auto& [policy, warnings] : cases) {
    SCOPED_TRACE(policy);
    const Result result = Run({}, policy);
    EXPECT_EQ(result.status, 0) << testing::PrintToString(result.lines);
    for (const std::string& warning : warnings) {
      EXPECT_EQ(std::count(result.lines.begin(), result.lines.end(), "WARNING: " + warning), 1)
          << testing::PrintToString(result.lines);
      const std::string entry = "event 115: " + warning + " (user " + platform::UserName() + ")";
      EXPECT_EQ(std::count_if(result.entries.begin(), result.entries.end(),
                              [&](const std::string& e) { return e.ends_with(entry); }),
                1)
          << testing::PrintToString(result.entries);
    }
    EXPECT_NE(std::find(result.lines.begin(), result.lines.end(), "Connecting to " + address_),
              result.lines.end())
        << "the run went on with the rest of the policy";
  }

  fs::remove(policy_);
  fs::create_directories(policy_);
  SyslogReceiver log;
  std::ostringstream out;
  EXPECT_EQ(TForm1({"pennrove", "/PATH:" + acme_.string(), "/DOMAIN:" + address_}, out, log.target(), nullptr,
                   policy_.string())
                .RunJob(),
            0);
  EXPECT_NE(
      out.str().find("WARNING: The policy file is ignored: " + policy_.string() + " is a folder, not a file"),
      std::string::npos)
      << out.str();
}

}  // namespace
