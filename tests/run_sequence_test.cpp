// The program as a user runs it: exact output lines and exit status.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "platform/account.h"
#include "platform/file_system.h"
#include "platform/paths.h"
#include "support/program_home.h"
#include "support/run_program.h"
#include "support/slapd_server.h"
#include "support/temp_dir.h"

namespace {

const std::vector<std::string> kBanner = {
    "Tamsworth's Pennrove - Outlook Signature Updater",
    "Version 1.0 - Copyright (c) Tamsworth. All rights reserved.",
    "",
};

const std::vector<std::string> kUsage = {
    "USAGE: Pennrove /PATH:<path> /DOMAIN:<domain> /SEARCH:<attribute> /PROFILE:<name> /APPLY /REPLY "
    "/FORCE /NOCLOSE /DELETE:<name> /VALUE-name:<value> /EXTRACT:<name>",
    "All values are optional. Read documentation for how to use them.",
    "Applying a template example:",
    "Example: pennrove /PATH:c:\\signatures\\tamsworth\\ /APPLY",
    "Deleting a template:",
    "Example: pennrove /delete:tamsworth",
    "Extracting a template: ",
    "Example: pennrove /extract:l:\\templates\\tamsworth",
};

// What follows the usage text: the full version, as the file VERSION holds it, the
// preview's switches, the rules file and the copies per mailbox.
std::vector<std::string> MoreUsage() {
  std::string version = ReadFile(std::filesystem::path(PENNROVE_SOURCE_DIR) / "VERSION");
  while (!version.empty() && (version.back() == '\n' || version.back() == '\r')) version.pop_back();
  return {"Version " + version,
          "Preview switches: /PREVIEW:<folder> /USER:<login> /DATE:<date>",
          "Previewing a template for another user:",
          "Example: pennrove /PATH:c:\\signatures\\tamsworth\\ /PREVIEW:c:\\preview /USER:jdoe",
          "Templates chosen by group, department and mailbox, from a rules file:",
          "Example: pennrove /RULES:\\\\server\\netlogon\\signatures\\rules.ini",
          "A copy of the template for each mailbox of the profile:",
          "Example: pennrove /PATH:c:\\signatures\\tamsworth\\ /APPLY /PERMAILBOX"};
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(RunSequence, HelpPrintsBannerAndUsageOnlyAndTouchesNothing) {
  for (const auto& arguments : std::vector<std::vector<std::string>>{
           {"/?"}, {"/? ", "/APPLY"}, {"/help"}, {"-h"}, {"--help"}, {"-?", "/APLY"}}) {
    const ProgramHome home;
    const std::vector<std::string> before = home.Listing();
    const ProgramResult result = RunProgram(PENNROVE_EXE, arguments, home.Environment());
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.lines, Concat(Concat(kBanner, kUsage), MoreUsage()));
    EXPECT_EQ(home.Listing(), before) << "help must not touch any file";
  }
  const ProgramHome home;
  const ProgramResult version = RunProgram(PENNROVE_EXE, {"--version"}, home.Environment());
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.lines, Concat(kBanner, {MoreUsage().front()}));
}

// A user's world for one run: the user's folders and a copy of the program in a folder
// of its own, so that the files next to the program (the default template, the
// defaults file) belong to the test.
class RunSequenceTest : public testing::Test {
 protected:
  RunSequenceTest() {
    std::filesystem::create_directories(root_.path() / "bin");
    program_ = root_.sub("bin/" + ProgramFileName("pennrove"));
    std::filesystem::copy_file(PENNROVE_EXE, program_);
  }

  ProgramResult Run(const std::vector<std::string>& arguments) {
    return RunProgram(program_, arguments, home_.Environment());
  }

  std::vector<std::string> Expected(const std::vector<std::string>& afterBanner) {
    return Concat(kBanner, afterBanner);
  }

  ProgramHome home_;
  TempDir root_;
  std::string program_;
};

TEST_F(RunSequenceTest, MissingTemplateIsAnErrorForEveryWayOfNamingIt) {
  const std::string sep(1, platform::PathSeparator());
  const std::string acme = root_.sub("sigs/acme");
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"/PATH:" + acme}, acme + sep + "acme.htm"},
      {{"/PATH:" + acme + sep}, acme + sep + "acme.htm"},  // one trailing separator removed
      {{"/PATH"}, sep + ".htm"},                           // empty folder and name
      {{}, root_.sub("bin/template") + sep + "template.htm"},
      {{"/APPLY", "/FORCE"}, root_.sub("bin/template") + sep + "template.htm"},
  };
  for (const auto& [arguments, templateFile] : cases) {
    const ProgramResult result = Run(arguments);
    EXPECT_EQ(result.exitCode, 1) << templateFile;
    EXPECT_EQ(result.lines, Expected({"Using Outlook none", "WARNING: Outlook is not installed",
                                      "ERROR: Could not find template file: " + templateFile}));
  }
}

TEST_F(RunSequenceTest, ExtractAndDeleteTogetherAreRefused) {
  WriteFile(home_.SignatureFolder() + "acme.htm", "signature");
  const ProgramResult result = Run({"/DELETE:acme", "/EXTRACT:acme"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.lines, Expected({"ERROR: /DELETE cannot be used with /EXTRACT"}));
  EXPECT_EQ(ReadFile(home_.SignatureFolder() + "acme.htm"), "signature");
}

// The usage text's example names the folder to extract into; the signature is the
// folder's last part.
TEST_F(RunSequenceTest, ExtractIntoTheFolderItNames) {
  WriteFile(home_.SignatureFolder() + "acme.htm", "signature");
  const std::string folder = root_.sub("templates/acme");
  const ProgramResult result = Run({"/extract:" + folder + platform::PathSeparator()});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.lines, Expected({"Using Outlook none", "Signature Extracted"}));
  EXPECT_EQ(ReadFile(folder + platform::PathSeparator() + "acme.htm"), "signature");
}

// /EXTRACT never writes over anything: a destination that holds a file the signature
// would bring (or a file where its folder goes) is refused, naming that file, before
// anything is copied. Without /PATH the destination is next to the program, where the
// template itself may lie: it must survive.
TEST_F(RunSequenceTest, ExtractNeverOverwrites) {
  const auto FilesIn = [](const std::filesystem::path& folder) {
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
      if (!entry.is_directory()) files.insert(entry.path().lexically_relative(folder).generic_string());
    return files;
  };
  for (const char* file : {"acme.htm", "acme.txt", "acme_files/logo.png"})
    WriteFile(home_.SignatureFolder() + file, std::string("signature's ") + file);
  struct Case {
    std::string destination;           // "" for none given: the program's folder + "acme"
    std::vector<std::string> present;  // files in the destination before the run
    std::string clash;                 // the file the error names; "" for a run that copies
  };
  const Case cases[] = {
      {"", {"acme.htm"}, "acme.htm"},  // the template on the share
      {"out/1", {"acme.txt"}, "acme.txt"},     {"out/2", {"acme_files/logo.png"}, "acme_files/logo.png"},
      {"out/3", {"acme_files"}, "acme_files"}, {"out/4", {"other.htm", "acme_files/other.png"}, ""},
  };
  for (const Case& c : cases) {
    const std::string relative = c.destination.empty() ? "bin/acme" : c.destination;
    SCOPED_TRACE(relative);
    for (const std::string& file : c.present) WriteFile(root_.path() / relative / file, "present " + file);
    std::vector<std::string> arguments = {"/EXTRACT:acme"};
    if (!c.destination.empty()) arguments.push_back("/PATH:" + root_.sub(c.destination));
    const ProgramResult result = Run(arguments);
    for (const std::string& file : c.present)
      EXPECT_EQ(ReadFile(root_.path() / relative / file), "present " + file) << "never overwritten";
    if (c.clash.empty()) {
      EXPECT_EQ(result.exitCode, 0);
      EXPECT_EQ(result.lines, Expected({"Using Outlook none", "Signature Extracted"}));
      EXPECT_EQ(ReadFile(root_.path() / relative / "acme_files/logo.png"), "signature's acme_files/logo.png");
    } else {
      EXPECT_EQ(result.exitCode, 1);
      EXPECT_EQ(result.lines, Expected({"Using Outlook none", "ERROR: Could not extract signature acme: " +
                                                                  root_.sub(relative + "/" + c.clash) +
                                                                  " already exists"}));
      EXPECT_EQ(FilesIn(root_.path() / relative), std::set<std::string>(c.present.begin(), c.present.end()))
          << "nothing written";
    }
  }
}

// /EXTRACT and /DELETE name a signature without regard to the case of any letter, as
// Windows names files; a name that goes on with another letter is another signature.
TEST_F(RunSequenceTest, SignatureNamesIgnoreTheCaseOfEveryLetter) {
  struct Case {
    std::string name;
    std::vector<std::string> own;
    std::vector<std::string> others;
  };
  const Case cases[] = {
      {"podpis \u0142\u00D3d\u017A",
       {"Podpis \u0141\u00F3d\u017A.htm", "PODPIS \u0141\u00D3D\u0179.txt",
        "Podpis \u0141\u00F3d\u017A_files/a.png"},
       {"Podpis \u0141\u00F3d\u017Aa.htm", "Podpis Lodz.htm"}},
      {"\u043F\u041E\u0414\u041F\u0418\u0421\u042C",
       {"\u041F\u043E\u0434\u043F\u0438\u0441\u044C.htm"},
       {"\u041F\u043E\u0434\u043F\u0438\u0441\u044C\u043A\u0430.htm"}},
      {"\u03A5\u03A0\u039F\u0393\u03A1\u0391\u03A6\u0389",
       {"\u03C5\u03C0\u03BF\u03B3\u03C1\u03B1\u03C6\u03AE.htm"},
       {}},
  };
  const auto path = [](const std::string& folder, const std::string& file) {
    return platform::FileSystemPath(folder + file);
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string signatures = home_.SignatureFolder();
    for (const auto* files : {&c.own, &c.others})
      for (const std::string& file : *files) WriteFile(path(signatures, file), "content");

    const std::string out = root_.sub("out/" + std::to_string(++number)) + platform::PathSeparator();
    const ProgramResult extract = Run({"/EXTRACT:" + c.name, "/PATH:" + out});
    EXPECT_EQ(extract.exitCode, 0);
    ASSERT_FALSE(extract.lines.empty());
    EXPECT_EQ(extract.lines.back(), "Signature Extracted");
    for (const std::string& file : c.own) EXPECT_TRUE(std::filesystem::exists(path(out, file))) << file;
    for (const std::string& file : c.others) EXPECT_FALSE(std::filesystem::exists(path(out, file))) << file;

    const ProgramResult remove = Run({"/DELETE:" + c.name});
    EXPECT_EQ(remove.exitCode, 0);
    ASSERT_FALSE(remove.lines.empty());
    EXPECT_EQ(remove.lines.back(), "Signature Removed");
    for (const std::string& file : c.own)
      EXPECT_FALSE(std::filesystem::exists(path(signatures, file))) << file;
    for (const std::string& file : c.others)
      EXPECT_TRUE(std::filesystem::exists(path(signatures, file))) << file;
  }
}

TEST_F(RunSequenceTest, EmptyDomainStopsBeforeTheDirectory) {
  WriteFile(root_.path() / "sigs/acme/acme.htm", "<p>%displayName%</p>\n");
  const ProgramResult result = Run({"/PATH:" + root_.sub("sigs/acme"), "/DOMAIN:"});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.lines, Expected({"Using Outlook none", "WARNING: Outlook is not installed",
                                    "ERROR: Could not determine domain"}));
}

// A day-one mistake in a logon script ends the run with one clear line before the
// directory is asked or any file is touched: the user's good signature stays byte for
// byte. So do switches a preview cannot honour: above all /USER without /PREVIEW,
// which would otherwise write another user's data into this user's signature.
TEST_F(RunSequenceTest, MistakesAreRefusedBeforeAnythingIsTouched) {
  const std::string acme = root_.sub("sigs/acme");
  WriteFile(acme + platform::PathSeparator() + "acme.htm", "<p>%title%</p>\n");
  const std::string good = "<p>the user's good signature</p>\r\n";
  WriteFile(home_.SignatureFolder() + "acme.htm", good);
  const std::string preview = root_.sub("preview");
  SlapdServer& server = TestDirectory();
  const std::string path = "/PATH:" + acme;
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{"/APLY", path}, "Unknown switch /APLY (did you mean /APPLY?)"},
      {{path, "/APPLY/REPLY"}, "Unknown switch /APPLY/REPLY (did you mean /APPLY /REPLY?)"},
      {{path, "/VALUE-title:Head", "of", "Sales"},
       "Unknown switch of (a value with blanks goes in double quotes: /VALUE-title:\"Head of Sales\")"},
      {{"/PATH=" + acme}, "Unknown switch /PATH=" + acme + " (did you mean /PATH:" + acme + "?)"},
      {{"c:\\sigs", path}, "Unknown switch c:\\sigs (switches begin with /)"},
      {{path, "/SEARCH:sAMAccountName", "c:\\sigs"},
       "Unknown switch c:\\sigs (a value with blanks goes in double quotes: /SEARCH:\"sAMAccountName "
       "c:\\sigs\")"},
      {{"/DELETE:old", path, "/APPLY"}, "/DELETE cannot be used with /PATH"},
      {{path, "/REPLY"}, "/REPLY works only with /APPLY or /FORCE"},
      {{path, "/USER:o'neill"}, "/USER works only with /PREVIEW"},
      {{path, "/APPLY", "/FORCE", "/user:o'neill"}, "/USER works only with /PREVIEW"},
      {{path, "/PREVIEW:" + preview, "/DELETE:acme"}, "/DELETE cannot be used with /PATH"},
      {{path, "/PREVIEW:" + preview, "/EXTRACT:acme"}, "/PREVIEW cannot be used with /EXTRACT"},
      {{path, "/PREVIEW"}, "/PREVIEW needs a folder: /PREVIEW:<folder>"},
      {{path, "/PREVIEW:" + preview, "/USER:"}, "/USER needs a login: /USER:<login>"},
  };
  const std::vector<std::string> before = home_.Listing();
  for (const auto& [switches, error] : cases) {
    SCOPED_TRACE(testing::PrintToString(switches));
    std::vector<std::string> arguments = switches;
    arguments.push_back("/DOMAIN:" + server.Address());
    const int searches = server.EntrySearchCount();
    const ProgramResult result = Run(arguments);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.lines, Expected({"ERROR: " + error}));
    EXPECT_EQ(server.EntrySearchCount(), searches);
    EXPECT_EQ(home_.Listing(), before);
    EXPECT_EQ(ReadFile(home_.SignatureFolder() + "acme.htm"), good);
    EXPECT_FALSE(std::filesystem::exists(preview));
  }
}

// /LOG keeps every line with its time in a file of the admin's choice, appended run
// after run; a log that cannot be written is said and costs the run nothing.
TEST_F(RunSequenceTest, LogFileTakesEveryLineWithItsTime) {
  const std::string log = root_.sub("logs/pennrove.log");
  std::filesystem::create_directories(root_.path() / "logs");
  const ProgramResult first = Run({"/PATH:" + root_.sub("sigs/none"), "/LOG:" + log});
  const ProgramResult second = Run({"/PATH:" + root_.sub("sigs/none"), "/LOG:" + log});
  EXPECT_EQ(second.exitCode, 1);
  std::vector<std::string> lines;
  std::istringstream text(ReadFile(log));
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), first.lines.size() + second.lines.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& printed =
        i < first.lines.size() ? first.lines[i] : second.lines[i - first.lines.size()];
    ASSERT_GE(lines[i].size(), 20u);
    EXPECT_EQ(lines[i][4], '-');
    EXPECT_EQ(lines[i][13], ':');
    EXPECT_EQ(lines[i].substr(20), printed);
  }
  const ProgramResult unwritable = Run({"/PATH:" + root_.sub("sigs/none"), "/LOG:" + root_.sub("logs")});
  EXPECT_EQ(unwritable.exitCode, 1) << "the template is missing, as before";
  EXPECT_EQ(std::count(unwritable.lines.begin(), unwritable.lines.end(),
                       "WARNING: Could not write the log file " + root_.sub("logs")),
            1);
}

// A desk without Outlook is warned about, and the run goes on: the files are deployed
// for Outlook's first start.
TEST_F(RunSequenceTest, MissingOutlookIsWarnedAboutAndTheFilesStillGo) {
  const std::string acme = root_.sub("sigs/acme");
  WriteFile(acme + platform::PathSeparator() + "acme.htm", "<p>%title%</p>\n");
  const std::string address = TestDirectory().Address();
  const ProgramResult result = Run({"/PATH:" + acme, "/DOMAIN:" + address, "/VALUE-title:Boss", "/APPLY"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.lines,
            Expected({"Using Outlook none", "WARNING: Outlook is not installed", "Connecting to " + address,
                      "Current user is " + platform::UserName(),
                      "Creating signature files in " + home_.SignatureFolder() + "acme", "ReWriting acme.htm",
                      "Making acme.txt from acme.htm", "Outlook left running: no setting changed",
                      "Applying Signature to Outlook", "WARNING: No Outlook profile OUTLOOK",
                      "Signatures deployed"}));
  EXPECT_EQ(ReadFile(home_.SignatureFolder() + "acme.htm"), "<p>Boss</p>\r\n");
}

// The search succeeds and finds no entry for the user (here: no entry's title is the
// user's name): a signature filled from the defaults alone would blank the user's
// name, so the run stops and the good signature stays, in a preview too. Only a
// template that asks the directory nothing goes on, with a warning.
TEST_F(RunSequenceTest, NoDirectoryEntryIsAnErrorUnlessNothingIsAsked) {
  const std::string acme = root_.sub("sigs/acme");
  WriteFile(acme + platform::PathSeparator() + "acme.htm", "<p>%company%|%title%|%%</p>\n");
  WriteFile(root_.sub("bin/Pennrove.ini"), "[DefaultValues]\ncompany=Default Corp\ntitle=Default Title\n");
  const std::string good = "<p>the user's good signature</p>\r\n";
  WriteFile(home_.SignatureFolder() + "acme.htm", good);
  const std::string address = TestDirectory().Address();
  const std::string user = platform::UserName();
  const std::vector<std::string> connected = {"Using Outlook none", "WARNING: Outlook is not installed",
                                              "Connecting to " + address, "Current user is " + user};
  const std::string notFound =
      "ERROR: No directory entry for " + user + " (searched title=" + user + " under dc=corp,dc=example)";
  for (const bool preview : {false, true}) {
    std::vector<std::string> arguments = {"/PATH:" + acme, "/DOMAIN:" + address, "/SEARCH:title",
                                          "/VALUE-title:Given Title"};
    if (preview) arguments.push_back("/PREVIEW:" + root_.sub("preview"));
    const ProgramResult result = Run(arguments);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.lines, Expected(Concat(connected, {notFound})));
    EXPECT_EQ(ReadFile(home_.SignatureFolder() + "acme.htm"), good);
  }

  const ProgramResult settled = Run({"/PATH:" + acme, "/DOMAIN:" + address, "/SEARCH:title",
                                     "/VALUE-title:Given Title", "/VALUE-company:Given Corp"});
  EXPECT_EQ(settled.exitCode, 0);
  EXPECT_EQ(settled.lines,
            Expected(Concat(connected, {"WARNING: No directory entry for " + user,
                                        "Creating signature files in " + home_.SignatureFolder() + "acme",
                                        "ReWriting acme.htm", "Making acme.txt from acme.htm",
                                        "Outlook left running: no setting changed", "Signatures deployed"})));
  EXPECT_EQ(ReadFile(home_.SignatureFolder() + "acme.htm"), "<p>Given Corp|Given Title|</p>\r\n");
}

// The server counts the searches: one for the user's entry per run, however many
// placeholders (the shipped example holds several dozen), and none more when they
// repeat or when there are none.
TEST_F(RunSequenceTest, OneEntrySearchPerRunWhateverTheNumberOfPlaceholders) {
  const std::string sep(1, platform::PathSeparator());
  const std::string many = root_.sub("sigs/many");
  std::string line;
  for (int i = 0; i < 40; ++i) line += "%title%%mail%%company%%%";
  WriteFile(many + sep + "many.htm", line + "\n" + line + "\n");
  WriteFile(many + sep + "many.txt", "%telephoneNumber%\n");
  const std::string none = root_.sub("sigs/none");
  WriteFile(none + sep + "none.htm", "<p>no placeholder</p>\n");
  const std::string example = std::string(PENNROVE_SOURCE_DIR) + sep + "examples" + sep + "acme";
  SlapdServer& server = TestDirectory();
  for (const std::string& folder : {many, none, example}) {
    SCOPED_TRACE(folder);
    const int before = server.EntrySearchCount();
    const ProgramResult result = Run({"/PATH:" + folder, "/DOMAIN:" + server.Address()});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.lines.back(), "Signatures deployed");
    EXPECT_EQ(server.EntrySearchCount() - before, 1);
  }
  EXPECT_NE(ReadFile(home_.SignatureFolder() + "many.htm").find("Signature Tester"), std::string::npos);
}

// A directory that refuses to give the user's entry to an anonymous client, as Active
// Directory does: the run fails before anything is touched. (No Kerberos credentials
// on POSIX; under Wine the bind is anonymous anyway.)
TEST_F(RunSequenceTest, RefusedDirectoryFailsTheRunAndTouchesNothing) {
  const std::string acme = root_.sub("sigs/acme");
  WriteFile(acme + platform::PathSeparator() + "acme.htm", "<p>%displayName%</p>\n");
  WriteFile(home_.SignatureFolder() + "acme.htm", "<p>the user's working signature</p>\r\n");
  const std::vector<std::string> before = home_.Listing();
  const std::string address = KerberosTestDirectory().Address();
  std::map<std::string, std::string> environment = home_.Environment();
  environment["KRB5_CONFIG"] = root_.sub("no-krb5.conf");
  environment["KRB5CCNAME"] = "FILE:" + root_.sub("no-ticket");
  const ProgramResult result =
      RunProgram(program_, {"/PATH:" + acme, "/DOMAIN:" + address, "/APPLY"}, environment);
  EXPECT_EQ(result.exitCode, 1);
  ASSERT_EQ(result.lines.size(), 7u);
  EXPECT_EQ(
      std::vector<std::string>(result.lines.begin(), result.lines.end() - 1),
      Expected({"Using Outlook none", "WARNING: Outlook is not installed", "Connecting to " + address}));
  const std::string prefix =
      "ERROR: Could not connect to directory " + address + ": searching the user's entry failed: ";
  EXPECT_TRUE(result.lines.back().starts_with(prefix)) << result.lines.back();
  EXPECT_NE(result.lines.back().find("; bound anonymously: "), std::string::npos) << result.lines.back();
  EXPECT_EQ(home_.Listing(), before);
  EXPECT_EQ(ReadFile(home_.SignatureFolder() + "acme.htm"), "<p>the user's working signature</p>\r\n");
}

}  // namespace
