// The signature folders where only POSIX can show them: the data folder from the
// environment, the program's own folder from /proc, and links.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "main/form1.h"
#include "signature/signature_folders.h"
#include "support/posix/scoped_environment.h"
#include "support/signature_folders_fixture.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using namespace signature;

// The data folder is XDG_DATA_HOME here (ApplicationDataSeed).
class SignatureFoldersPosix : public SignatureFolders {};

TEST_F(SignatureFoldersPosix, SignatureFolderLiesInTheApplicationDataFolder) {
  // This path has no slash at its end while the signature folder below has one, so file names can
  // be appended to the latter directly.
  EXPECT_EQ(ApplicationDataFolder(), root.sub("data"));
  EXPECT_EQ(signatures, root.sub("data") + "/microsoft/signatures/");
}

TEST_F(SignatureFoldersPosix, NoApplicationDataFolderIsAnErrorNotTheFileSystemRoot) {
  ScopedEnvironment noData("XDG_DATA_HOME", "");
  // HOME must be emptied too, because the usual fallback for a missing XDG_DATA_HOME is a folder
  // below HOME.
  ScopedEnvironment noHome("HOME", "");
  EXPECT_EQ(ApplicationDataFolder(), "");
  EXPECT_THROW(SignatureFolder(""), std::runtime_error);
}

TEST_F(SignatureFoldersPosix, ExtractWithoutPathGoesNextToTheProgram) {
  // The temporary folder's own name is added because the destination lies outside that folder,
  // where a fixed name could meet another run's output.
  const std::string name = "extract-test-" + fs::path(root.str()).filename().string();
  WriteSignature({name + ".htm", name + ".txt"});
  const fs::path destination = fs::read_symlink("/proc/self/exe").parent_path() / name;
  // Stops the test if the folder is already there, so the listing shows only this run's files and
  // the removal at the end deletes nothing older.
  ASSERT_FALSE(fs::exists(destination));
  EXPECT_EQ(RunJob({"/EXTRACT:" + name}), std::make_pair(0, std::string("Signature Extracted")));
  EXPECT_EQ(Listing(destination), (std::set<std::string>{name + ".htm", name + ".txt"}));
  fs::remove_all(destination);
}

TEST_F(SignatureFoldersPosix, ExtractIntoTheSignatureItselfIsRefusedBeforeAnyCopy) {
  WriteSignature({"acme.htm", "acme_files/image001.png", "acmeCorp_files/x.png", "other/x.png"});
  // The link itself lies outside the signature folder, so only resolving it shows that
  // root/linked/out is inside acme_files.
  fs::create_symlink(signatures + "acme_files", root.sub("linked"));
  // The flag tells whether the extraction must be refused. acmeCorp_files begins with the same
  // letters as acme but is a separate folder, so comparing the start of the name is not enough.
  const std::vector<std::pair<std::string, bool>> cases = {
      {signatures + "acme_files/out", true},
      {signatures + "ACME_FILES/deeper/out/", true},  // letter case ignored
      {signatures + "acmeCorp_files/out", false},     // another signature's folder
      {signatures + "acme_files/../acme_files/x", true},
      {root.sub("linked") + "/out", true},  // through a link
      {signatures, true},                   // onto itself
      {signatures + "other/out", false},
      {root.sub("data/microsoft/out"), false},
  };
  for (const auto& [destination, refused] : cases) {
    // Lists everything below root, so a refused run that had merely created an empty destination
    // folder would show up as well.
    const auto before = Listing(root.path());
    const auto [status, line] = RunJob({"/EXTRACT:acme", "/PATH:" + destination});
    if (refused) {
      EXPECT_EQ(status, 1) << destination;
      // The message repeats the destination as it was given, with its ".." or link unresolved.
      EXPECT_EQ(line, "ERROR: Could not copy signature acme from " + signatures + " to " + destination);
      EXPECT_EQ(Listing(root.path()), before) << destination;
    } else {
      EXPECT_EQ(std::make_pair(status, line), std::make_pair(0, std::string("Signature Extracted")))
          << destination;
      // Only accepted destinations are removed; one of the refused ones is the signature folder
      // itself, which the later cases still need.
      fs::remove_all(destination);
    }
  }
}

}  // namespace
