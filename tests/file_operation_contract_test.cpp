// The contract of copying and deleting groups of files (platform/file_operation.h), the
// same for both builds, on real folders: which names a source matches, what happens to
// folders and to files already there, and when an operation reports failure.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/file_operation.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using Names = std::set<std::string>;

// Every entry below `folder` as a relative path with "/" between components, folders
// ending in "/"; empty when the folder does not exist.
Names Listing(const fs::path& folder) {
  Names names;
  if (!fs::exists(folder)) return names;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    names.insert(fs::relative(entry.path(), folder).generic_string() + (entry.is_directory() ? "/" : ""));
  }
  return names;
}

// A throwaway folder whose "src" holds a template as the program meets it: a
// signature's files, its folder of pictures, another signature and a file without an
// extension.
class TemplateFolder {
 public:
  TemplateFolder() {
    for (const char* file :
         {"acme.htm", "acme.rtf", "acme.txt", "acme_files/logo.png", "acme2.htm", "other.htm", "readme"}) {
      WriteFile(Source(file), std::string("content of ") + file);
    }
  }

  // Every entry of "src", as Listing gives it.
  static Names All() {
    return {"acme.htm",  "acme.rtf",  "acme.txt", "acme_files/", "acme_files/logo.png",
            "acme2.htm", "other.htm", "readme"};
  }

  fs::path Path(const std::string& relative) const { return dir_.path() / relative; }
  fs::path Source(const std::string& relative) const { return dir_.path() / "src" / relative; }
  // `relative` in the program's form, with the platform's separators.
  std::string Text(const std::string& relative) const { return dir_.sub(relative); }
  // The sources "src/<pattern>" in the program's form.
  std::vector<std::string> Sources(const std::vector<std::string>& patterns) const {
    std::vector<std::string> sources;
    for (const std::string& pattern : patterns) sources.push_back(dir_.sub("src/" + pattern));
    return sources;
  }

 private:
  TempDir dir_;
};

// The first `length` characters of the failure `operation` throws; "" when it throws
// none.
template <typename Operation>
std::string FailureStart(Operation operation, std::size_t length) {
  try {
    operation();
  } catch (const std::runtime_error& failure) {
    return std::string(failure.what()).substr(0, length);
  }
  return {};
}

TEST(FileOperationContract, CopiesEveryMatchIntoAFolderItCreates) {
  const TemplateFolder folder;
  const std::pair<std::string, Names> cases[] = {
      {"*.*", TemplateFolder::All()},
      {"acme*", {"acme.htm", "acme.rtf", "acme.txt", "acme_files/", "acme_files/logo.png", "acme2.htm"}},
      {"ACME.*", {"acme.htm", "acme.rtf", "acme.txt"}},
      {"ac?e.htm", {"acme.htm"}},
      {"a?cme*", {}},
      {"readme", {"readme"}},
      {"acme_files", {"acme_files/", "acme_files/logo.png"}},
      {"acme_files/../acme.txt", {"acme.txt"}},
  };
  int number = 0;
  for (const auto& [pattern, expected] : cases) {
    SCOPED_TRACE(pattern);
    const std::string destination = "out/" + std::to_string(++number) + "/Signatures";
    EXPECT_NO_THROW(platform::CopyFiles(folder.Sources({pattern}), folder.Text(destination)));
    EXPECT_TRUE(fs::is_directory(folder.Path(destination)));
    EXPECT_EQ(Listing(folder.Path(destination)), expected);
  }
  EXPECT_EQ(ReadFile(folder.Path("out/1/Signatures/acme_files/logo.png")), "content of acme_files/logo.png");
}

TEST(FileOperationContract, CopyReplacesWithoutAskingAndMergesFolders) {
  const TemplateFolder folder;
  WriteFile(folder.Path("Signatures/acme.htm"), "older");
  WriteFile(folder.Path("Signatures/acme_files/logo.png"), "older");
  WriteFile(folder.Path("Signatures/acme_files/kept.png"), "kept");
  EXPECT_NO_THROW(platform::CopyFiles(folder.Sources({"acme.htm", "acme_f*"}), folder.Text("Signatures/")));
  EXPECT_EQ(ReadFile(folder.Path("Signatures/acme.htm")), "content of acme.htm");
  EXPECT_EQ(ReadFile(folder.Path("Signatures/acme_files/logo.png")), "content of acme_files/logo.png");
  EXPECT_EQ(ReadFile(folder.Path("Signatures/acme_files/kept.png")), "kept");
}

TEST(FileOperationContract, DeletesEveryMatchFoldersWithTheirContents) {
  const std::pair<std::vector<std::string>, Names> cases[] = {
      {{"acme*"}, {"other.htm", "readme"}},
      {{"*.*"}, {}},
      {{"ac?e.*"}, {"acme_files/", "acme_files/logo.png", "acme2.htm", "other.htm", "readme"}},
      {{"acme_files", "readme"}, {"acme.htm", "acme.rtf", "acme.txt", "acme2.htm", "other.htm"}},
  };
  for (const auto& [patterns, remaining] : cases) {
    SCOPED_TRACE(patterns.front());
    const TemplateFolder folder;
    EXPECT_NO_THROW(platform::DeleteFiles(folder.Sources(patterns)));
    EXPECT_EQ(Listing(folder.Source("")), remaining);
  }
}

// A wildcard that matches nothing stands for an empty set. A name that does not exist,
// or a folder that does not exist, is a failure; the other sources are still handled.
TEST(FileOperationContract, OnlyAWildcardMayMatchNothing) {
  const TemplateFolder folder;
  const std::tuple<const char*, std::vector<std::string>, bool, Names> cases[] = {
      {"wildcard matching nothing", {"*.pdf"}, true, {}},
      {"missing name", {"acme.pdf"}, false, {}},
      {"missing folder", {"missing/*.*"}, false, {}},
      {"missing name beside a match", {"acme.pdf", "acme.txt"}, false, {"acme.txt"}},
  };
  int number = 0;
  for (const auto& [what, patterns, succeeds, handled] : cases) {
    SCOPED_TRACE(what);
    const std::string destination = "out/" + std::to_string(++number);
    const std::string reason = succeeds ? "" : folder.Sources({patterns.front()}).front() + ": ";
    EXPECT_EQ(FailureStart(
                  [&, &patterns = patterns] {
                    platform::CopyFiles(folder.Sources(patterns), folder.Text(destination));
                  },
                  reason.size()),
              reason);
    EXPECT_EQ(Listing(folder.Path(destination)), handled);
    EXPECT_EQ(FailureStart([&, &patterns = patterns] { platform::DeleteFiles(folder.Sources(patterns)); },
                           reason.size()),
              reason);
    for (const std::string& name : handled) EXPECT_FALSE(fs::exists(folder.Source(name))) << name;
  }
  EXPECT_EQ(Listing(folder.Source("")).size(), TemplateFolder::All().size() - 1) << "only acme.txt went";
}

TEST(FileOperationContract, CopyIntoAFileFails) {
  const TemplateFolder folder;
  WriteFile(folder.Path("Signatures"), "a file");
  EXPECT_THROW(platform::CopyFiles(folder.Sources({"acme.htm"}), folder.Text("Signatures")),
               std::runtime_error);
  EXPECT_EQ(ReadFile(folder.Path("Signatures")), "a file");
}

}  // namespace
