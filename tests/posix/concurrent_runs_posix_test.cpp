// Runs of every mode at once for one user: each takes its turn in the signature folder
// and works on what the one before it left, so every run whose outcome is right exits
// 0 and nothing one run records is lost to another.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>

#include "support/posix/data_home.h"
#include "support/run_program.h"
#include "support/slapd_server.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

class ConcurrentRuns : public testing::Test {
 protected:
  ConcurrentRuns() {
    for (const char* name : {"acme", "beta"}) {
      const fs::path folder = root_.path() / "templates" / name;
      WriteFile(folder / (std::string(name) + ".htm"), "<p>%title%</p>\n");
      WriteFile(folder / (std::string(name) + ".rtf"), "{\\rtf1 %title%\\par}\n");
      WriteFile(folder / (std::string(name) + ".txt"), "%title%\n");
    }
    WriteFile(root_.path() / "rules.ini", "[Beta]\r\nPath=templates/beta\r\n");
  }

  std::vector<std::string> Update(const char* name) const {
    return {"/PATH:" + root_.sub(std::string("templates/") + name), "/DOMAIN:" + address_, "/APPLY"};
  }
  std::vector<std::string> Rules() const {
    return {"/RULES:" + root_.sub("rules.ini"), "/DOMAIN:" + address_};
  }
  // Outlook 16 with one mail account, so that an update writes settings.
  void SeedOutlook() const {
    WriteFile(
        home_.RegistryFile("HKEY_CLASSES_ROOT"),
        "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CLASSES_ROOT\\Outlook.Application\\CurVer]\r\n"
        "@=\"Outlook.Application.16\"\r\n");
    WriteFile(home_.RegistryFile("HKEY_CURRENT_USER"),
              "Windows Registry Editor Version 5.00\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software\\Microsoft\\Office\\16.0\\Outlook\\Profiles\\Outlook\\"
              "9375CFF0413111d3B88A00104B2A6676\\00000002]\r\n\"Account Name\"=\"jo@corp.example\"\r\n\r\n"
              "[HKEY_CURRENT_USER\\Software\\Microsoft\\Office\\16.0\\Outlook]\r\n\"DefaultProfile\"="
              "\"Outlook\"\r\n");
  }
  fs::path Signatures() const { return home_.data() / "microsoft" / "signatures"; }

  // Runs each command line at once and returns the results in the same order.
  static std::vector<ProgramResult> AtOnce(const std::vector<std::vector<std::string>>& runs) {
    std::vector<std::future<ProgramResult>> started;
    for (const auto& arguments : runs)
      started.push_back(
          std::async(std::launch::async, [arguments] { return RunProgram(PENNROVE_EXE, arguments); }));
    std::vector<ProgramResult> results;
    for (auto& run : started) results.push_back(run.get());
    return results;
  }

  DataHome home_;
  TempDir root_;
  std::string address_ = TestDirectory().Address();
};

TEST_F(ConcurrentRuns, TwoRemovalsOfOneSignatureBothSucceed) {
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(RunProgram(PENNROVE_EXE, Update("acme")).exitCode, 0);
    const std::vector<ProgramResult> results = AtOnce({{"/DELETE:acme"}, {"/DELETE:acme"}});
    for (const ProgramResult& result : results) {
      EXPECT_EQ(result.exitCode, 0) << testing::PrintToString(result.lines);
      EXPECT_EQ(result.lines.back(), "Signature Removed");
    }
    EXPECT_FALSE(fs::exists(Signatures() / "acme.htm"));
  }
}

// An extraction beside a removal either finds the whole signature or none of it.
TEST_F(ConcurrentRuns, AnExtractionBesideARemovalIsWholeOrRefused) {
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(RunProgram(PENNROVE_EXE, Update("acme")).exitCode, 0);
    const fs::path out = root_.path() / ("out" + std::to_string(round));
    const std::vector<ProgramResult> results =
        AtOnce({{"/EXTRACT:acme", "/PATH:" + out.string()}, {"/DELETE:acme"}});
    EXPECT_EQ(results[1].exitCode, 0);
    if (results[0].exitCode == 0) {
      for (const char* file : {"acme.htm", "acme.rtf", "acme.txt"})
        EXPECT_TRUE(fs::exists(out / file)) << file;
    } else {
      EXPECT_EQ(results[0].lines.back(), "ERROR: Template Files do not exist");
      EXPECT_FALSE(fs::exists(out / "acme.rtf"));
    }
  }
}

// The record of what the rules deployed lives in the same registry store that an
// update beside it saves: neither run may save over the other's values.
TEST_F(ConcurrentRuns, TheRulesRecordSurvivesAnUpdateBesideIt) {
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    fs::remove_all(home_.data() / "pennrove");
    SeedOutlook();
    const std::vector<ProgramResult> results = AtOnce({Rules(), Update("acme"), {"/DELETE:gone"}});
    for (const ProgramResult& result : results)
      EXPECT_EQ(result.exitCode, 0) << testing::PrintToString(result.lines);
    const std::string store = ReadFile(home_.RegistryFile("HKEY_CURRENT_USER"));
    EXPECT_NE(store.find("\"Rules Signatures\"=\"beta*\""), std::string::npos) << store;
  }
}

}  // namespace
