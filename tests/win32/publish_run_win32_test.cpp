// /PUBLISH on the Windows services: the test directory server through wldap32's paged
// searches, each user's folder written through the Windows file calls, and one user's
// folder byte for byte what a preview of that user writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "support/program_home.h"
#include "support/run_program.h"
#include "support/slapd_server.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Every file below `folder` by relative path, with its bytes; folders as "<folder>".
std::map<std::string, std::string> Files(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with(".pennrove-")) continue;
    files[fs::relative(entry.path(), folder).string()] =
        entry.is_directory() ? "<folder>" : ReadFile(entry.path());
  }
  return files;
}

TEST(Win32PublishRun, EachUserGetsAFolderAsAPreviewOfThatUserWrites) {
  const std::string address = TestDirectory().Address();
  const TempDir dir;
  const std::string acme = dir.sub("templates\\acme");
  WriteFile(acme + "\\acme.htm", "<p>%displayName% | %title%</p>\n");
  WriteFile(acme + "\\acme.rtf", "{\\rtf1 %title%\\par}\n");
  WriteFile(acme + "\\acme.txt", "%displayName%\n%title%\n");
  const std::string published = dir.sub("published");
  const ProgramHome home;
  const std::vector<std::string> publish = {"/PATH:" + acme, "/APPLY", "/PUBLISH:" + published,
                                            "/DOMAIN:" + address};
  const ProgramResult result = RunProgram(PENNROVE_EXE, publish, home.Environment());
  ASSERT_EQ(result.exitCode, 0) << testing::PrintToString(result.lines);
  EXPECT_EQ(result.lines.back(), "Published to " + published);

  const fs::path sid = fs::path(published) / "sid.sales@corp.example";
  EXPECT_EQ(ReadFile(sid / "signatures.json"),
            "{\"address\": \"sid.sales@corp.example\", \"signatures\": [{\"name\": \"acme\", \"web\": "
            "\"acme.web.htm\"}], \"defaults\": {\"new\": \"acme\", \"reply\": null}}\n");
  const std::string preview = dir.sub("preview");
  const ProgramResult previewed = RunProgram(
      PENNROVE_EXE, {"/PATH:" + acme, "/PREVIEW:" + preview, "/USER:sid.sales", "/DOMAIN:" + address},
      home.Environment());
  ASSERT_EQ(previewed.exitCode, 0) << testing::PrintToString(previewed.lines);
  std::map<std::string, std::string> expected = Files(fs::path(preview) / "acme");
  expected["acme.web.htm"] = ReadFile(sid / "acme.web.htm");
  expected["signatures.json"] = ReadFile(sid / "signatures.json");
  EXPECT_EQ(Files(sid), expected);
  EXPECT_NE(ReadFile(fs::path(published) / "index.json").find("\"login\": \"sid.sales\""), std::string::npos);

  // A second publish with nothing new writes nothing.
  const auto before = Files(published);
  const ProgramResult again = RunProgram(PENNROVE_EXE, publish, home.Environment());
  ASSERT_EQ(again.exitCode, 0) << testing::PrintToString(again.lines);
  ASSERT_GE(again.lines.size(), 2u);
  EXPECT_NE(again.lines[again.lines.size() - 2].find(": 0 signatures written, "), std::string::npos)
      << again.lines[again.lines.size() - 2];
  EXPECT_EQ(Files(published), before);
}

}  // namespace
