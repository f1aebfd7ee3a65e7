// Thunderbird beside Outlook, checked in the real client: a throwaway profile with two
// identities, whole runs of the built program, and Debian's Thunderbird started
// headless on the profile (tools/thunderbird_client.py) to say what it makes of it:
// each identity's signature settings as MailServices reports them, and a new
// message's compose window with the signature filled in and its pictures loaded.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "platform/profile_lock.h"
#include "support/child_process.h"
#include "support/program_home.h"
#include "support/run_program.h"
#include "support/slapd_server.h"
#include "support/temp_dir.h"

namespace {

const std::string kClient = std::string(PENNROVE_SOURCE_DIR) + "/tests/tools/thunderbird_client.py";

// The profile's own settings before pennrove comes: one account, two identities, the
// second with a signature of the user's own; and a user.js line of the user's.
constexpr const char* kPrefsJs =
    "user_pref(\"mail.accountmanager.accounts\", \"account1\");\n"
    "user_pref(\"mail.account.account1.identities\", \"id1,id2\");\n"
    "user_pref(\"mail.account.account1.server\", \"server1\");\n"
    "user_pref(\"mail.server.server1.type\", \"none\");\n"
    "user_pref(\"mail.server.server1.hostname\", \"Local Folders\");\n"
    "user_pref(\"mail.server.server1.userName\", \"nobody\");\n"
    "user_pref(\"mail.identity.id1.useremail\", \"jo@corp.example\");\n"
    "user_pref(\"mail.identity.id1.fullName\", \"Jo Doe\");\n"
    "user_pref(\"mail.identity.id2.useremail\", \"sales@corp.example\");\n"
    "user_pref(\"mail.identity.id2.htmlSigText\", \"own signature\");\n";
constexpr const char* kUserJs = "// the user's own\nuser_pref(\"mail.identity.id2.fullName\", \"Sales\");\n";

class ThunderbirdRun : public testing::Test {
 protected:
  ThunderbirdRun() {
    const std::filesystem::path thunderbird =
        std::filesystem::path(home_.Environment().at("HOME")) / ".thunderbird";
    profile_ = (thunderbird / "Profiles" / "x1.default").string();
    WriteFile(thunderbird / "profiles.ini",
              "[General]\nStartWithLastProfile=1\n\n[Profile0]\nName=default\nIsRelative=1\n"
              "Path=Profiles/x1.default\nDefault=1\n");
    WriteFile(profile_ + "/prefs.js", kPrefsJs);
    WriteFile(profile_ + "/user.js", kUserJs);
  }

  ProgramResult Run(std::vector<std::string> arguments) {
    arguments.push_back("/DOMAIN:" + TestDirectory().Address());
    return RunProgram(PENNROVE_EXE, arguments, home_.Environment());
  }

  // What Thunderbird reports, by "<address> <name>".
  std::map<std::string, std::string> ReadBack() {
    const ProgramResult result = RunProgram("/usr/bin/python3", {kClient, "read", profile_});
    EXPECT_EQ(result.exitCode, 0) << ReadFile(profile_ + ".thunderbird.log");
    std::map<std::string, std::string> facts;
    for (const std::string& line : result.lines) {
      const std::size_t second = line.find(' ', line.find(' ') + 1);
      if (second != std::string::npos) facts[line.substr(0, second)] = line.substr(second + 1);
    }
    return facts;
  }

  std::vector<std::string> Update() {
    return {"/PATH:" + std::string(PENNROVE_SOURCE_DIR) + "/examples/acme", "/APPLY", "/REPLY",
            "/VALUE-displayName:\xC5\x81ucja Thunder"};
  }

  ProgramHome home_;
  std::string profile_;
};

TEST_F(ThunderbirdRun, EachIdentityShowsTheDeployedSignatureUntilItIsRemoved) {
  const ProgramResult first = Run(Update());
  ASSERT_EQ(first.exitCode, 0) << testing::PrintToString(first.lines);
  const std::string folder = profile_ + "/pennrove";
  for (const std::string& line :
       {"Creating signature files in " + folder + "/acme",
        std::string("Identity jo@corp.example in Thunderbird profile default: acme for new messages"),
        std::string(
            "Identity sales@corp.example in Thunderbird profile default: acme for replies and forwards")}) {
    EXPECT_NE(std::find(first.lines.begin(), first.lines.end(), line), first.lines.end()) << line;
  }
  // Only Thunderbird is found: nothing but the banner speaks of Outlook.
  for (std::size_t i = 1; i < first.lines.size(); ++i)
    EXPECT_EQ(first.lines[i].find("Outlook"), std::string::npos) << first.lines[i];

  std::map<std::string, std::string> facts = ReadBack();
  for (const std::string identity : {"jo@corp.example", "sales@corp.example"}) {
    EXPECT_EQ(facts[identity + " attachSignature"], "true") << identity;
    EXPECT_EQ(facts[identity + " signature"], "\"" + folder + "/acme.htm\"");
    EXPECT_EQ(facts[identity + " sigOnReply"], "true");
    EXPECT_EQ(facts[identity + " sigOnForward"], "true");
    EXPECT_NE(facts[identity + " signatureText"].find("\xC5\x81ucja Thunder"), std::string::npos)
        << facts[identity + " signatureText"];
    EXPECT_EQ(facts[identity + " signatureText"].find("%"), std::string::npos);
    // The logo and the photo, each loaded.
    EXPECT_EQ(facts[identity + " pictures"], "[24, 24]");
  }

  // Thunderbird has copied the block into prefs.js; a second run changes nothing.
  const std::string prefsJs = ReadFile(profile_ + "/prefs.js");
  const std::string userJs = ReadFile(profile_ + "/user.js");
  ASSERT_NE(prefsJs.find("\"mail.identity.id1.sig_file\""), std::string::npos);
  const ProgramResult second = Run(Update());
  EXPECT_NE(std::find(second.lines.begin(), second.lines.end(), "Signature unchanged in " + folder + "/acme"),
            second.lines.end())
      << testing::PrintToString(second.lines);
  EXPECT_EQ(ReadFile(profile_ + "/user.js"), userJs);
  EXPECT_EQ(ReadFile(profile_ + "/prefs.js"), prefsJs);

  const ProgramResult removal = Run({"/DELETE:acme"});
  EXPECT_EQ(removal.exitCode, 0) << testing::PrintToString(removal.lines);
  EXPECT_EQ(ReadFile(profile_ + "/user.js"), kUserJs);
  EXPECT_FALSE(std::filesystem::exists(folder + "/acme.htm"));
  for (const std::string name : {"attach_signature", "sig_file", "sig_file-rel", "sig_on_fwd"})
    EXPECT_EQ(ReadFile(profile_ + "/prefs.js").find("mail.identity.id1." + name + "\""), std::string::npos)
        << name;
  facts = ReadBack();
  EXPECT_EQ(facts["jo@corp.example attachSignature"], "false");
  EXPECT_EQ(facts["jo@corp.example signature"], "null");
  EXPECT_EQ(facts["sales@corp.example attachSignature"], "false");
  EXPECT_EQ(facts["sales@corp.example htmlSigText"], "\"own signature\"");
  EXPECT_EQ(facts["sales@corp.example signatureText"], "\"-- own signature\"");
  EXPECT_NE(ReadFile(profile_ + "/prefs.js").find("user_pref(\"mail.identity.id1.fullName\", \"Jo Doe\");"),
            std::string::npos);
}

// A template that names a mailbox's values goes once per mailbox, and Thunderbird
// shows each identity the copy of its own address, filled from that mailbox's entry;
// an identity whose address no entry holds shows none.
TEST_F(ThunderbirdRun, EachIdentityOfADirectoryMailboxShowsItsOwnCopy) {
  WriteFile(profile_ + "/prefs.js",
            "user_pref(\"mail.accountmanager.accounts\", \"account1\");\n"
            "user_pref(\"mail.account.account1.identities\", \"id1,id2,id3\");\n"
            "user_pref(\"mail.account.account1.server\", \"server1\");\n"
            "user_pref(\"mail.server.server1.type\", \"none\");\n"
            "user_pref(\"mail.server.server1.hostname\", \"Local Folders\");\n"
            "user_pref(\"mail.server.server1.userName\", \"nobody\");\n"
            "user_pref(\"mail.identity.id1.useremail\", \"current.user@corp.example\");\n"
            "user_pref(\"mail.identity.id2.useremail\", \"info@corp.example\");\n"
            "user_pref(\"mail.identity.id3.useremail\", \"jo@imap.example\");\n");
  const ProgramResult result =
      Run({"/PATH:" + std::string(PENNROVE_SOURCE_DIR) + "/examples/mailbox", "/APPLY"});
  ASSERT_EQ(result.exitCode, 0) << testing::PrintToString(result.lines);
  const std::string folder = profile_ + "/pennrove";
  std::map<std::string, std::string> facts = ReadBack();
  const std::vector<std::pair<std::string, std::string>> shown = {
      {"current.user@corp.example", "Zo\xC3\xAB Current"}, {"info@corp.example", "Info Desk"}};
  for (const auto& [address, name] : shown) {
    EXPECT_EQ(facts[address + " signature"], "\"" + folder + "/mailbox (" + address + ").htm\"");
    const std::string& text = facts[address + " signatureText"];
    EXPECT_NE(text.find(name), std::string::npos) << text;
    EXPECT_NE(text.find("Mona Manager"), std::string::npos) << text;
    EXPECT_EQ(text.find("%"), std::string::npos) << text;
  }
  EXPECT_NE(facts["info@corp.example signatureText"].find("+1 555 0111"), std::string::npos);
  EXPECT_EQ(facts["jo@imap.example attachSignature"], "false");
  EXPECT_EQ(facts["jo@imap.example signature"], "null");
}

// A running Thunderbird is never closed and its prefs.js, which it rewrites as it ends,
// is left alone: a removal while it runs clears its copies of pennrove's values at the
// first run that finds it stopped.
TEST_F(ThunderbirdRun, WhileThunderbirdRunsItsPrefsJsWaitsForTheNextRun) {
  ASSERT_EQ(Run(Update()).exitCode, 0);
  ASSERT_EQ(ReadBack()["jo@corp.example attachSignature"], "true");  // copied into prefs.js
  const std::string sigFile = "\"mail.identity.id1.sig_file\"";
  {
    ChildProcess thunderbird("/usr/bin/python3", {kClient, "hold", profile_});
    const ProgramResult result = Run({"/DELETE:acme"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(std::find(result.lines.begin(), result.lines.end(),
                        "Thunderbird is running in profile default: the signature goes at its next start"),
              result.lines.end())
        << testing::PrintToString(result.lines);
    EXPECT_NE(ReadFile(profile_ + "/prefs.js").find(sigFile), std::string::npos);
    EXPECT_EQ(ReadFile(profile_ + "/user.js").find("\nuser_pref(\"mail.identity.id1.attach_signature\""),
              std::string::npos);
    EXPECT_FALSE(thunderbird.Ended());
  }
  // Ended with its holder, it lets go of the profile as it closes.
  for (int i = 0; i < 300 && platform::ProfileInUse(profile_); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_NE(ReadFile(profile_ + "/prefs.js").find(sigFile), std::string::npos);
  EXPECT_EQ(Run({"/DELETE:acme"}).exitCode, 0);
  EXPECT_EQ(ReadFile(profile_ + "/prefs.js").find(sigFile), std::string::npos);
  EXPECT_NE(ReadFile(profile_ + "/prefs.js").find("user_pref(\"mail.identity.id1.fullName\", \"Jo Doe\");"),
            std::string::npos);
  EXPECT_EQ(ReadFile(profile_ + "/user.js"), kUserJs);
}

}  // namespace
