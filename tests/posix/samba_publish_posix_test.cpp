// /PUBLISH against Samba's Active Directory domain controller (see
// samba_groups_posix_test.cpp), bound as a domain user: a listing that must come in
// pages (the filter takes the thousands of bulk groups too, over the server's 1,000 a
// page), nested groups by the in-chain rule, a manager, the shared mailboxes. Each
// published folder holds what a preview of that user writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "support/posix/data_home.h"
#include "support/posix/samba_domain.h"

namespace {

namespace fs = std::filesystem;

std::map<std::string, std::string> Files(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    files[fs::relative(entry.path(), folder).string()] =
        entry.is_regular_file() ? ReadFile(entry.path()) : "<folder>";
  return files;
}

class SambaPublish : public testing::Test {
 protected:
  SambaPublish() {
    WriteFile(rules_,
              "[Sales]\nPath=sales\nGroup=Sales Team\nNew=yes\n"
              "[Outside]\nPath=outside\nNotGroup=Berlin Sales\nNew=yes\nReply=yes\n"
              "[Staff]\nPath=staff\nGroup=Domain Users\n");
    WriteFile(rules_.parent_path() / "sales" / "sales.htm",
              "<p>%displayName% (%mail%), for %manager.displayName%</p>\n");
    WriteFile(rules_.parent_path() / "staff" / "staff.htm", "<p>%displayName%</p>\n");
    WriteFile(rules_.parent_path() / "outside" / "outside.htm",
              "<p>%displayName%, %department%, %telephoneNumber%</p>\n");
  }

  ProgramResult Run(std::vector<std::string> arguments) {
    arguments.push_back("/RULES:" + rules_.string());
    return RunAsDomainUser("anna", home_.home(), home_.data(), arguments);
  }

  DataHome home_;
  fs::path rules_ = home_.home() / "netlogon" / "rules.ini";
};

TEST_F(SambaPublish, EachFolderIsWhatAPreviewOfThatUserWritesFromAListingInPages) {
  const fs::path published = home_.home() / "published";
  const ProgramResult result =
      Run({"/PUBLISH:" + published.string(), "/FILTER:(|(mail=*)(objectClass=group))"});
  ASSERT_EQ(result.exitCode, 0) << testing::PrintToString(result.lines);
  EXPECT_EQ(result.lines.back(), "Published to " + published.string());
  // The groups have no address: more of them than one page holds were listed.
  const std::regex skipped("WARNING: ([0-9,]+) entries have no mail address and were skipped");
  std::smatch found;
  bool paged = false;
  for (const std::string& line : result.lines) {
    if (std::regex_match(line, found, skipped))
      paged = std::stoi(std::regex_replace(std::string(found[1]), std::regex(","), "")) > 1000;
  }
  EXPECT_TRUE(paged) << testing::PrintToString(result.lines);

  const std::string index = ReadFile(published / "index.json");
  const std::regex line(
      R"re(\{"address": "([^"]*)", "name": "[^"]*", "login": "([^"]*)", "signatures": \[([^\]]*)\])re");
  int users = 0;
  for (auto it = std::sregex_iterator(index.begin(), index.end(), line); it != std::sregex_iterator(); ++it) {
    const std::string address = (*it)[1];
    const std::string login = (*it)[2];
    SCOPED_TRACE(login);
    ++users;
    if (login == "anna") {
      EXPECT_NE(std::string((*it)[3]).find("\"sales\""), std::string::npos) << "nested groups";
      EXPECT_NE(std::string((*it)[3]).find("\"staff\""), std::string::npos) << "the primary group";
    }
    const fs::path preview = home_.home() / "preview" / login;
    const ProgramResult previewed = Run({"/PREVIEW:" + preview.string(), "/USER:" + login});
    ASSERT_EQ(previewed.exitCode, 0) << testing::PrintToString(previewed.lines);
    std::map<std::string, std::string> expected;
    for (const auto& entry : fs::directory_iterator(preview)) {
      const std::string name = entry.path().filename();
      for (const auto& [file, bytes] : Files(entry.path())) expected[file] = bytes;
      expected[name + ".web.htm"] = ReadFile(published / address / (name + ".web.htm"));
    }
    expected["signatures.json"] = ReadFile(published / address / "signatures.json");
    EXPECT_EQ(Files(published / address), expected);
  }
  EXPECT_GE(users, 3) << "anna and the shared mailboxes";
  EXPECT_NE(ReadFile(published / "anna.berg@corp.example" / "sales.htm").find(", for Mona Manager"),
            std::string::npos)
      << "the manager's name, from the listing";
}

}  // namespace
