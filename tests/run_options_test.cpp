// The command line as a run reads it: the switches it takes, and the mistakes it
// refuses before anything is touched, each with what the writer most likely meant.
#include "main/run_options.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "quibutil/quibutil.h"

namespace {

RunOptions Read(const std::vector<std::string>& switches) {
  std::vector<std::string> arguments = {"pennrove"};
  arguments.insert(arguments.end(), switches.begin(), switches.end());
  RunOptions options;
  ReadRunOptions(TQuibUtil(arguments), options);
  return options;
}

std::string Refusal(const std::vector<std::string>& switches) {
  try {
    Read(switches);
  } catch (const std::runtime_error& failure) {
    return failure.what();
  }
  return "(taken)";
}

TEST(RunOptions, RefusesWhatIsNoSwitchSayingWhatWasMeant) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"/APLY"}, "Unknown switch /APLY (did you mean /APPLY?)"},
      {{"/APPLYNOW"}, "Unknown switch /APPLYNOW (did you mean /APPLY?)"},
      {{"/PATHS:x"}, "Unknown switch /PATHS:x (did you mean /PATH?)"},
      {{"/PATH=x"}, "Unknown switch /PATH=x (did you mean /PATH:x?)"},
      {{"/APPLY/REPLY"}, "Unknown switch /APPLY/REPLY (did you mean /APPLY /REPLY?)"},
      {{"/APPLY:yes"}, "Unknown switch /APPLY:yes (/APPLY takes no value)"},
      {{"/PATH:x", "/VALUE-title:Head", "of", "Global", "Sales"},
       "Unknown switch of (a value with blanks goes in double quotes: /VALUE-title:\"Head of Global "
       "Sales\")"},
      {{"c:\\sigs"}, "Unknown switch c:\\sigs (switches begin with /)"},
      {{"/XYZZY"}, "Unknown switch /XYZZY"},
      {{"-APPLY"}, "Unknown switch -APPLY (switches begin with /)"},
      {{"/DELETE:old", "/PATH:new", "/APPLY"}, "/DELETE cannot be used with /PATH"},
      {{"/DELETE:old", "/EXTRACT:old"}, "/DELETE cannot be used with /EXTRACT"},
      {{"/EXTRACT:old", "/APPLY"}, "/EXTRACT cannot be used with /APPLY"},
      {{"/EXTRACT:old", "/RULES:r.ini"}, "/EXTRACT cannot be used with /RULES"},
      {{"/DELETE:old", "/VALUE-title:x"}, "/DELETE cannot be used with /VALUE-"},
      {{"/EXTRACT:old", "/NOTXT"}, "/EXTRACT cannot be used with /NOTXT"},
      {{"/DELETE:old", "/PERMAILBOX"}, "/DELETE cannot be used with /PERMAILBOX"},
      {{"/PUBLISH:p", "/PATH:x", "/PERMAILBOX"}, "/PUBLISH cannot be used with /PERMAILBOX"},
      {{"/PERMAILBOXES"}, "Unknown switch /PERMAILBOXES (did you mean /PERMAILBOX?)"},
      {{"/NOTXT:yes"}, "Unknown switch /NOTXT:yes (/NOTXT takes no value)"},
      {{"/NOTEXT"}, "Unknown switch /NOTEXT (did you mean /NOTXT?)"},
      {{"/REPLY"}, "/REPLY works only with /APPLY or /FORCE"},
      {{"/DATE:2027-03-15"}, "/DATE works only with /PREVIEW or /PUBLISH"},
      {{"/PREVIEW:p", "/DATE:15.3.2027"},
       "/DATE takes a date 2027-03-01 or a date and time 2027-03-01 08:00, not 15.3.2027"},
      {{"/PATH:x", "/REPLY"}, "/REPLY works only with /APPLY or /FORCE"},
      {{"/CLIENT:notes"}, "/CLIENT takes outlook or thunderbird: /CLIENT:notes"},
      {{"/CLIENT"}, "/CLIENT takes outlook or thunderbird: /CLIENT:"},
      {{"/CLIENTS:outlook"}, "Unknown switch /CLIENTS:outlook (did you mean /CLIENT?)"},
  };
  for (const auto& [switches, refusal] : cases)
    EXPECT_EQ(Refusal(switches), refusal) << testing::PrintToString(switches);
}

TEST(RunOptions, TakesEverySwitchWrittenWhole) {
  const RunOptions options = Read({"/path:c:\\sigs\\acme\\", "/DOMAIN:corp.example", "/Search:mail",
                                   "/PROFILE:P", "/APPLY", "/reply", "/FORCE", "/NOCLOSE", "/NoTxt",
                                   "/VALUE-Title:Head of Sales", "/VALUE-mail", "/PREVIEW:p", "/USER:jd"});
  EXPECT_EQ(options.mode, RunMode::Update);
  EXPECT_EQ(options.path, "c:\\sigs\\acme\\");
  EXPECT_EQ(options.domain, "corp.example");
  EXPECT_EQ(options.searchAttribute, "mail");
  EXPECT_EQ(options.profile, "P");
  EXPECT_TRUE(options.apply && options.reply && options.force && options.noClose && options.noPlainText);
  EXPECT_FALSE(Read({"/PATH:x"}).noPlainText);
  EXPECT_EQ(options.Value("title"), "Head of Sales");
  EXPECT_EQ(options.Value("MAIL"), "");
  EXPECT_EQ(options.Value("company"), std::nullopt);
  EXPECT_EQ(options.preview, "p");
  EXPECT_EQ(options.user, "jd");

  EXPECT_EQ(Read({"/EXTRACT:l:\\templates\\tamsworth"}).mode, RunMode::Extract);
  EXPECT_EQ(Read({"/EXTRACT:acme", "/PATH:out"}).path, "out");  // the destination
  EXPECT_EQ(Read({"/DELETE"}).mode, RunMode::Remove);
  EXPECT_EQ(Read({"/RULES:r.ini", "/FORCE", "/REPLY"}).modeValue, "r.ini");
}

// Every mail client found, or the one /CLIENT names (letter case aside).
TEST(RunOptions, ClientNamesTheMailClient) {
  EXPECT_EQ(Read({}).client, MailClientChoice::Every);
  EXPECT_EQ(Read({"/CLIENT:outlook"}).client, MailClientChoice::Outlook);
  EXPECT_EQ(Read({"/client:Thunderbird"}).client, MailClientChoice::Thunderbird);
  EXPECT_EQ(Read({"/DELETE:acme", "/CLIENT:THUNDERBIRD"}).client, MailClientChoice::Thunderbird);
}

// Help comes before every check, in the forms other programs' users type too.
TEST(RunOptions, HelpAndVersionInEveryCommonForm) {
  for (const std::string form : {"/?", "/help", "/HELP", "-?", "-h", "--help", "/? "}) {
    EXPECT_TRUE(Read({form}).help) << form;
    EXPECT_TRUE(Read({"/APLY", form}).help) << form;
  }
  EXPECT_TRUE(Read({"--version"}).version);
  EXPECT_FALSE(Read({"--version"}).help);
}

}  // namespace
