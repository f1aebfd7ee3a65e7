// Whole publish runs against a directory of a few thousand generated users that the
// server answers only in pages (its size limit is below their number): each published
// user folder holds exactly what a preview of that user writes, a publish with nothing
// new touches nothing, users no longer selected go, and a run killed at any rename
// leaves every user folder old or new.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "platform/account.h"
#include "support/run_program.h"
#include "support/sample_pictures.h"
#include "support/slapd_server.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kUsers = 1200;
const std::string kExamples = std::string(PENNROVE_SOURCE_DIR) + "/examples";

// The generated people: every third in Sales Team (the Sales section), every tenth of
// those an intern too (NotGroup), departments in turn (the Support section), a photo
// for every tenth, an address in capitals for every seventh, no telephone number for
// every fourth, non-ASCII names for every fifth; a manager among them for some, and for
// others one the filter leaves out (no address). Then the users a publish must skip
// (an address that would leave the folder, a device name, an address taken twice) and
// one whose photo is over the limit.
std::string ManyUsers(const fs::path& pictures) {
  const std::string groups = ",ou=Groups,dc=corp,dc=example";
  std::string ldif = "dn: ou=Many,dc=corp,dc=example\nobjectClass: organizationalUnit\nou: Many\n\n";
  const auto person = [&](const std::string& cn, const std::string& login, const std::string& mail,
                          const std::string& more) {
    ldif += "dn: cn=" + cn +
            ",ou=Many,dc=corp,dc=example\nobjectClass: inetOrgPerson\nobjectClass: "
            "extensibleObject\ncn: " +
            cn + "\nsn: " + cn + "\nsAMAccountName: " + login + "\nmail: " + mail + "\n" + more + "\n";
  };
  const char* departments[] = {"Sales", "Support", "Quality"};
  for (int i = 0; i < kUsers; ++i) {
    const std::string n = std::to_string(i);
    std::string more =
        "title: Adviser " + std::to_string(i % 13) + "\ndepartment: " + departments[i % 3] + "\n";
    more += i % 5 == 0 ? "displayName: Zo\xC3\xAB Nu\xC3\xB1"
                         "ez " +
                             n + "\n"
                       : "displayName: Person " + n + "\n";
    if (i % 4 != 0) more += "telephoneNumber: +1 555 " + n + "\n";
    if (i % 3 == 0) more += "memberOf: cn=Sales Team" + groups + "\n";
    if (i % 30 == 0) more += "memberOf: cn=Interns" + groups + "\n";
    if (i % 10 == 1) more += "thumbnailPhoto:< file://" + (pictures / "photo.png").string() + "\n";
    if (i % 10 == 3)
      more += "manager: cn=Person " + std::to_string(i / 100 * 100 + 1) + ",ou=Many,dc=corp,dc=example\n";
    if (i % 10 == 4) more += "manager: cn=Boss,ou=Many,dc=corp,dc=example\n";
    person("Person " + n, "person" + n,
           i % 7 == 0 ? "Person" + n + "@Corp.Example" : "person" + n + "@corp.example", more);
  }
  ldif +=
      "dn: cn=Boss,ou=Many,dc=corp,dc=example\nobjectClass: inetOrgPerson\nobjectClass: extensibleObject\n"
      "cn: Boss\nsn: Boss\ndisplayName: Bo Boss\n\n";
  person("Escaper", "escaper", "../escaper@corp.example", "");
  person("Device", "device", "con.x@corp.example", "");
  person("Twin", "twin", "person1@corp.example", "");
  person("Big Photo", "big.photo", "big.photo@corp.example",
         "thumbnailPhoto:< file://" + (pictures / "large.jpg").string() + "\n");
  return ldif;
}

// The pictures the generated entries name, and a directory server holding them that
// answers at most 1,000 entries to a search that does not page.
struct ManyUsersDirectory {
  TempDir pictures;
  std::unique_ptr<SlapdServer> server;

  ManyUsersDirectory() {
    WriteFile(pictures.path() / "photo.png", sample_pictures::Png());
    std::string large = sample_pictures::BaselineJpeg();
    large.resize(1024 * 1024 + 1, '\0');
    WriteFile(pictures.path() / "large.jpg", large);
    server = std::make_unique<SlapdServer>(
        SlapdServer::Access::Anyone,
        SlapdServer::Extras{ManyUsers(pictures.path()),
                            "sizelimit size.soft=1000 size.hard=1000 size.prtotal=unlimited\n"});
  }
};

ManyUsersDirectory& Directory() {
  static ManyUsersDirectory directory;
  return directory;
}

// Every entry below `folder` by relative path, with its bytes ("<folder>" for a
// folder); the program's work entries left out.
std::map<std::string, std::string> Files(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it) {
    if (it->path().filename().string().starts_with(".pennrove-")) {
      it.disable_recursion_pending();
      continue;
    }
    files[fs::relative(it->path(), folder).string()] = it->is_directory() ? "<folder>" : ReadFile(it->path());
  }
  return files;
}

// The same with each entry's modification time and identity, which a publish with
// nothing new must keep.
std::map<std::string, std::string> Stamps(const fs::path& folder) {
  std::map<std::string, std::string> stamps;
  for (const auto& [name, bytes] : Files(folder)) {
    const fs::path path = folder / name;
    stamps[name] = std::to_string(fs::last_write_time(path).time_since_epoch().count()) + " " +
                   std::to_string(fs::hash_value(fs::canonical(path))) + " " +
                   std::to_string(std::hash<std::string>{}(bytes));
  }
  return stamps;
}

// A user's line of index.json, as the test reads it back.
struct IndexLine {
  std::string address;
  std::string login;
  std::vector<std::string> signatures;
  std::string defaultSignature;
};

std::vector<IndexLine> ReadIndex(const fs::path& file) {
  const std::regex line(
      R"re(\{"address": "([^"]*)", "name": "[^"]*", "login": "([^"]*)", "signatures": \[([^\]]*)\], "default": ("[^"]*"|null)\})re");
  std::vector<IndexLine> users;
  const std::string text = ReadFile(file);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it) {
    IndexLine user{(*it)[1], (*it)[2], {}, (*it)[4] == "null" ? "" : std::string((*it)[4]).substr(1)};
    if (!user.defaultSignature.empty()) user.defaultSignature.pop_back();
    const std::string names = (*it)[3];
    const std::regex quoted("\"([^\"]*)\"");
    for (auto n = std::sregex_iterator(names.begin(), names.end(), quoted); n != std::sregex_iterator(); ++n)
      user.signatures.push_back((*n)[1]);
    users.push_back(user);
  }
  return users;
}

class PublishRun : public testing::Test {
 protected:
  PublishRun() {
    fs::create_directories(bin_);
    fs::copy_file(PENNROVE_EXE, bin_ / "pennrove");
    fs::copy_file(kExamples + "/Pennrove.ini", bin_ / "Pennrove.ini");
  }

  ProgramResult Run(std::vector<std::string> arguments, const std::string& address) const {
    arguments.push_back("/DOMAIN:" + address);
    return RunProgram((bin_ / "pennrove").string(), arguments,
                      {{"HOME", root_.sub("home")}, {"XDG_DATA_HOME", root_.sub("data")}});
  }

  ProgramResult Publish(const fs::path& folder, std::vector<std::string> more = {}) const {
    more.insert(more.begin(), {"/RULES:" + kExamples + "/rules.ini", "/PUBLISH:" + folder.string()});
    return Run(more, Directory().server->Address());
  }

  // A preview of `login` with a profile whose one account is the user's own `address`,
  // as on the user's desk, into `folder`.
  ProgramResult PreviewWithProfile(const std::string& login, const std::string& address,
                                   const fs::path& folder) const {
    const fs::path data = root_.path() / "desks" / login;
    const std::string registry = "Windows Registry Editor Version 5.00\r\n\r\n";
    const std::string office = "\\Software\\Microsoft\\Office\\16.0";
    WriteFile(
        data / "pennrove" / "registry" / "HKEY_CLASSES_ROOT.reg",
        registry + "[HKEY_CLASSES_ROOT\\Outlook.Application\\CurVer]\r\n@=\"Outlook.Application.16\"\r\n");
    WriteFile(data / "pennrove" / "registry" / "HKEY_CURRENT_USER.reg",
              registry + "[HKEY_CURRENT_USER" + office +
                  "\\Outlook]\r\n\"DefaultProfile\"=\"Outlook\"\r\n\r\n" + "[HKEY_CURRENT_USER" + office +
                  "\\Outlook\\Profiles\\Outlook\\9375CFF0413111d3B88A00104B2A6676\\00000001]\r\n" +
                  "\"Account Name\"=\"" + address + "\"\r\n");
    return RunProgram((bin_ / "pennrove").string(),
                      {"/RULES:" + kExamples + "/rules.ini", "/PREVIEW:" + folder.string(), "/USER:" + login,
                       "/DOMAIN:" + Directory().server->Address()},
                      {{"HOME", root_.sub("home")}, {"XDG_DATA_HOME", data.string()}});
  }

  TempDir root_;
  fs::path bin_ = root_.path() / "bin";
  fs::path published_ = root_.path() / "published";
};

std::vector<std::string> Warnings(const ProgramResult& result) {
  std::vector<std::string> warnings;
  for (const std::string& line : result.lines)
    if (line.starts_with("WARNING: ")) warnings.push_back(line);
  return warnings;
}

TEST_F(PublishRun, EachUserFolderHoldsWhatAPreviewOfThatUserWrites) {
  const auto listings = [] {
    const std::string log = Directory().server->Log();
    int count = 0;
    for (auto at = log.find("filter=\"(mail=*)\""); at != std::string::npos;
         at = log.find("filter=\"(mail=*)\"", at + 1))
      ++count;
    return count;
  };
  const int before = listings();
  const ProgramResult result = Publish(published_);
  ASSERT_EQ(result.exitCode, 0) << testing::PrintToString(result.lines);
  EXPECT_EQ(result.lines.back(), "Published to " + published_.string());
  EXPECT_EQ(listings() - before, 2) << "the listing came in pages of 1,000";
  EXPECT_EQ(Warnings(result),
            (std::vector<std::string>{
                "WARNING: escaper: The address ../escaper@corp.example cannot name a folder; skipped",
                "WARNING: device: The address con.x@corp.example cannot name a folder; skipped",
                "WARNING: twin: The address person1@corp.example is another user's too; skipped",
                "WARNING: big.photo: The photo in thumbnailPhoto is over 1 MB and counts as empty"}));

  const std::vector<IndexLine> users = ReadIndex(published_ / "index.json");
  std::set<std::string> folders;
  for (const auto& entry : fs::directory_iterator(published_))
    if (entry.is_directory()) folders.insert(entry.path().filename().string());
  std::set<std::string> addresses;
  for (const IndexLine& user : users) addresses.insert(user.address);
  EXPECT_EQ(folders, addresses);
  // Every generated person and the one whose photo is too large; none of those skipped.
  for (int i = 0; i < kUsers; ++i)
    EXPECT_TRUE(addresses.count("person" + std::to_string(i) + "@corp.example")) << i;
  EXPECT_TRUE(addresses.count("big.photo@corp.example"));
  for (const std::string& address : addresses) {
    EXPECT_EQ(address.find("escaper"), std::string::npos);
    EXPECT_FALSE(address.starts_with("con."));
  }
  EXPECT_TRUE(addresses.count("person7@corp.example"))
      << "an address in capitals names its folder in lower case";

  // A sample across every kind of user: photo or none, each department, group and
  // intern, capitals, non-ASCII names, the oversized photo, the test data's own.
  const std::set<std::string> sample = {
      "person0",    "person1",   "person2",   "person3",     "person4",           "person5",
      "person13",   "person14",  "person7",   "person11",    "person30",          "person999",
      "person1199", "big.photo", "sid.sales", "sue.support", platform::UserName()};
  int compared = 0;
  for (const IndexLine& user : users) {
    if (!sample.count(user.login)) continue;
    SCOPED_TRACE(user.login);
    ++compared;
    const fs::path preview = root_.path() / "preview" / user.login;
    const ProgramResult previewed = PreviewWithProfile(user.login, user.address, preview);
    ASSERT_EQ(previewed.exitCode, 0) << testing::PrintToString(previewed.lines);
    // A template that goes per mailbox is the copy for the user's own mailbox, under
    // the template's own name: the folder is the mailbox's already.
    std::map<std::string, std::string> expected;
    std::vector<std::string> previewedNames;
    const std::string copySuffix = " (" + user.address + ")";
    for (const auto& entry : fs::directory_iterator(preview)) {
      std::string name = entry.path().filename();
      const bool copy = name.ends_with(copySuffix);
      for (const auto& [file, bytes] : Files(entry.path())) {
        std::string published = file;
        if (copy) published.replace(published.find(copySuffix), copySuffix.size(), "");
        expected[published] = bytes;
      }
      if (copy) name.resize(name.size() - copySuffix.size());
      previewedNames.push_back(name);
    }
    std::sort(previewedNames.begin(), previewedNames.end());
    std::vector<std::string> publishedNames = user.signatures;
    std::sort(publishedNames.begin(), publishedNames.end());
    EXPECT_EQ(publishedNames, previewedNames);
    for (const std::string& name : user.signatures)
      expected[name + ".web.htm"] = ReadFile(published_ / user.address / (name + ".web.htm"));
    expected["signatures.json"] = ReadFile(published_ / user.address / "signatures.json");
    EXPECT_EQ(Files(published_ / user.address), expected);
    // The web form holds its pictures: every src is a data: URI.
    for (const std::string& name : user.signatures) {
      const std::string web = expected[name + ".web.htm"];
      const std::regex source("src=\"?([^\" >]*)");
      for (auto it = std::sregex_iterator(web.begin(), web.end(), source); it != std::sregex_iterator(); ++it)
        EXPECT_TRUE(std::string((*it)[1]).starts_with("data:image/")) << name << ": " << (*it)[1];
    }
  }
  EXPECT_EQ(compared, static_cast<int>(sample.size()));
  // The managers' values came through: one from the listing, one the filter left out.
  EXPECT_NE(ReadFile(published_ / "person13@corp.example" / "mailbox.htm").find("go to Person 1."),
            std::string::npos);
  EXPECT_NE(ReadFile(published_ / "person14@corp.example" / "mailbox.htm").find("go to Bo Boss."),
            std::string::npos);
}

TEST_F(PublishRun, ASecondPublishKeepsEveryFileAndUsersNoLongerSelectedGo) {
  ASSERT_EQ(Publish(published_).exitCode, 0);
  WriteFile(published_ / "assets" / "logo.png", "the administrator's own");
  WriteFile(published_ / "README.txt", "kept");
  const auto before = Stamps(published_);

  const ProgramResult again = Publish(published_);
  ASSERT_EQ(again.exitCode, 0) << testing::PrintToString(again.lines);
  EXPECT_TRUE(again.lines[again.lines.size() - 2].find(": 0 signatures written, ") != std::string::npos)
      << again.lines[again.lines.size() - 2];
  EXPECT_EQ(Stamps(published_), before);

  // Quality leaves the selection: its users' folders go, nobody else's changes.
  const ProgramResult fewer = Publish(published_, {"/FILTER:(&(mail=*)(!(department=Quality)))"});
  ASSERT_EQ(fewer.exitCode, 0) << testing::PrintToString(fewer.lines);
  std::size_t kept = 0;
  for (const auto& [name, stamp] : before) {
    const bool quality = name.starts_with("person") && std::stoi(name.substr(6)) % 3 == 2 &&
                         name.find('/') == std::string::npos &&
                         name.find("@corp.example") != std::string::npos;
    if (quality) {
      EXPECT_FALSE(fs::exists(published_ / name)) << name;
    }
  }
  const auto after = Stamps(published_);
  for (const auto& [name, stamp] : after) {
    if (name == "index.json" || name == "index.html") continue;
    EXPECT_EQ(before.at(name), stamp) << name;
    ++kept;
  }
  EXPECT_LT(kept, before.size());
  EXPECT_EQ(ReadFile(published_ / "README.txt"), "kept");
  EXPECT_EQ(ReadFile(published_ / "assets" / "logo.png"), "the administrator's own");
}

// What a publish records of each user folder does not hide a change: a template edited,
// or a user folder that went, is rendered again.
TEST_F(PublishRun, AChangedTemplateOrAMissingFolderIsRenderedAgain) {
  const std::string address = TestDirectory().Address();
  const fs::path acme = root_.path() / "templates" / "acme";
  fs::create_directories(acme.parent_path());
  fs::copy(kExamples + "/acme", acme, fs::copy_options::recursive);
  const auto publish = [&] {
    return Run({"/PATH:" + acme.string(), "/PUBLISH:" + published_.string()}, address);
  };
  ASSERT_EQ(publish().exitCode, 0);
  std::vector<std::string> users;
  for (const auto& entry : fs::directory_iterator(published_))
    if (entry.is_directory()) users.push_back(entry.path().filename());
  ASSERT_GE(users.size(), 2u);

  WriteFile(acme / "acme.txt", ReadFile(acme / "acme.txt") + "Edited\r\n");
  fs::remove_all(published_ / users.front());
  const ProgramResult again = publish();
  ASSERT_EQ(again.exitCode, 0) << testing::PrintToString(again.lines);
  for (const std::string& user : users)
    EXPECT_NE(ReadFile(published_ / user / "acme.txt").find("Edited"), std::string::npos) << user;
}

// Killed at each rename of a publish that changes every user (a new title), each user
// folder is the old or the new one, and the next publish completes the new.
TEST_F(PublishRun, APublishKilledAtAnyRenameLeavesEachUserFolderOldOrNew) {
  const std::string address = TestDirectory().Address();
  const auto publish = [&](const fs::path& folder, const std::string& title) {
    return Run({"/PATH:" + kExamples + "/acme", "/PUBLISH:" + folder.string(), "/VALUE-title:" + title},
               address);
  };
  const fs::path oldFolder = root_.path() / "old";
  const fs::path newFolder = root_.path() / "new";
  ASSERT_EQ(publish(oldFolder, "Old").exitCode, 0);
  ASSERT_EQ(publish(newFolder, "New").exitCode, 0);
  const auto old = Files(oldFolder);
  const auto fresh = Files(newFolder);
  std::set<std::string> users;
  for (const auto& entry : fs::directory_iterator(oldFolder))
    if (entry.is_directory()) users.insert(entry.path().filename().string());
  ASSERT_GE(users.size(), 2u);
  const auto userFiles = [](const std::map<std::string, std::string>& files, const std::string& user) {
    std::map<std::string, std::string> own;
    for (const auto& [name, bytes] : files)
      if (name == user || name.starts_with(user + "/")) own[name] = bytes;
    return own;
  };

  bool completed = false;
  for (int step = 1; step <= 200 && !completed; ++step) {
    SCOPED_TRACE("killed at rename " + std::to_string(step));
    fs::remove_all(published_);
    fs::copy(oldFolder, published_, fs::copy_options::recursive);
    std::vector<std::string> traced = {
        "-f",
        "-o",
        "/dev/null",
        "-e",
        "inject=rename,renameat,renameat2:signal=SIGKILL:when=" + std::to_string(step),
        (bin_ / "pennrove").string(),
        "/PATH:" + kExamples + "/acme",
        "/PUBLISH:" + published_.string(),
        "/VALUE-title:New",
        "/DOMAIN:" + address};
    const ProgramResult killed = RunProgram("/usr/bin/strace", traced,
                                            {{"HOME", root_.sub("home")},
                                             {"XDG_DATA_HOME", root_.sub("data")},
                                             {"ASAN_OPTIONS", "detect_leaks=0"}});
    completed = killed.exitCode == 0;
    if (!completed) {
      ASSERT_EQ(killed.exitCode, 128 + SIGKILL);
      const auto left = Files(published_);
      for (const std::string& user : users) {
        const auto own = userFiles(left, user);
        EXPECT_TRUE(own == userFiles(old, user) || own == userFiles(fresh, user)) << user;
      }
    }
    const ProgramResult next = publish(published_, "New");
    EXPECT_EQ(next.exitCode, 0) << testing::PrintToString(next.lines);
    EXPECT_EQ(Files(published_), fresh);
    std::vector<std::string> work;
    for (const auto& entry : fs::directory_iterator(published_))
      if (entry.path().filename().string().starts_with(".pennrove-")) work.push_back(entry.path().filename());
    EXPECT_EQ(work, std::vector<std::string>{".pennrove-published"}) << "the record alone stays";
  }
  EXPECT_TRUE(completed) << "no run completed";
}

}  // namespace
