// Deploying, extracting and removing signatures on real folders, with the application
// data folder pointed at a throwaway folder by the platform's own means.
#include "signature/signature_folders.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "main/form1.h"
#include "platform/paths.h"
#include "signature/staged_signature.h"
#include "support/signature_folders_fixture.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

using namespace signature;

// Two passes over the same template: the first finds none of its files in the signature folder,
// the second finds older ones. Both must end with the template's content, so a deploy can be
// repeated.
TEST_F(SignatureFolders, DeployCopiesEverythingReplacingOlderFiles) {
  const std::string templatePath = root.sub("templates/acme");
  WriteFile(templatePath + "/acme.htm", "new htm");
  WriteFile(templatePath + "/acme.txt", "new txt");
  WriteFile(templatePath + "/readme.txt", "unrelated");
  WriteFile(templatePath + "/acme_files/image001.png", "png");
  WriteFile(templatePath + "/acme_files/filelist.xml", "xml");
  for (const bool older : {false, true}) {
    // Only the second pass writes other.htm and stale.png. Hence other.htm must exist exactly when
    // older is true, while stale.png must be absent in both passes: files beside the template's
    // stay, but acme_files ends up with the template's files alone.
    if (older) WriteSignature({"acme.htm", "acme_files/image001.png", "acme_files/stale.png", "other.htm"});
    StagedSignature(templatePath, signatures).Commit();
    EXPECT_EQ(ReadFile(signatures + "acme.htm"), "new htm");
    EXPECT_EQ(ReadFile(signatures + "acme.txt"), "new txt");
    // Deploy takes the whole template folder, even a file whose name does not begin with acme.
    // Extract and remove, in contrast, select by name.
    EXPECT_EQ(ReadFile(signatures + "readme.txt"), "unrelated");
    EXPECT_EQ(ReadFile(signatures + "acme_files/image001.png"), "png");
    EXPECT_EQ(ReadFile(signatures + "acme_files/filelist.xml"), "xml");
    EXPECT_EQ(fs::exists(signatures + "other.htm"), older) << "deploy adds, it never clears the folder";
    EXPECT_FALSE(fs::exists(signatures + "acme_files/stale.png")) << "a companion folder is replaced whole";
  }
}

TEST_F(SignatureFolders, DeployOfAMissingTemplateFolderFails) {
  // The constructor itself has to throw: Commit is not called here, so a missing source is known
  // before the commit step.
  EXPECT_THROW(StagedSignature(root.sub("no/such/acme"), signatures), std::runtime_error);
}

TEST_F(SignatureFolders, ExtractCopiesTheSignatureToTheGivenFolder) {
  WriteSignature({"acme.htm", "acme.rtf", "acme.txt", "acme_files/image001.png", "other.htm"});
  const std::string destination = root.sub("out/acme");
  EXPECT_EQ(RunJob({"/EXTRACT:acme", "/PATH:" + destination}),
            std::make_pair(0, std::string("Signature Extracted")));
  // Listing gives folders with a trailing slash, so acme_files/ is an entry of its own beside the
  // file in it.
  EXPECT_EQ(Listing(destination), (std::set<std::string>{"acme.htm", "acme.rtf", "acme.txt", "acme_files/",
                                                         "acme_files/image001.png"}));
  EXPECT_EQ(ReadFile(destination + "/acme_files/image001.png"), "content of acme_files/image001.png");
}

// Extract takes what remove would delete, and no other signature: not acme2 beside it,
// nor a name outside ASCII that merely begins with the same letters.
TEST_F(SignatureFolders, ExtractTakesOnlyTheSignaturesOwnEntries) {
  // The character after the name decides. A dot, space or underscore keeps the entry in the
  // signature; the 2, the C and the UTF-8 bytes C3 A9 (an e with acute) continue the word and make
  // it another one.
  WriteSignature({"acme.htm", "acme (x).htm", "acme_files/image001.png", "acme2.htm", "acmeCorp.htm",
                  "acme\xC3\xA9.htm", "other.htm"});
  const std::string destination = root.sub("out/acme");
  EXPECT_EQ(RunJob({"/EXTRACT:acme", "/PATH:" + destination}),
            std::make_pair(0, std::string("Signature Extracted")));
  EXPECT_EQ(Listing(destination),
            (std::set<std::string>{"acme.htm", "acme (x).htm", "acme_files/", "acme_files/image001.png"}));
}

// The .htm file decides whether a signature exists; the other formats and the companion folder are
// not enough. The check comes before the destination is created, so a failed run leaves no empty
// folder.
TEST_F(SignatureFolders, ExtractWithoutAnHtmFileCopiesNothing) {
  WriteSignature({"acme.txt", "acme.rtf", "acme_files/image001.png"});
  const std::string destination = root.sub("out");
  EXPECT_EQ(RunJob({"/EXTRACT:acme", "/PATH:" + destination}),
            std::make_pair(1, std::string("ERROR: Template Files do not exist")));
  EXPECT_FALSE(fs::exists(destination));
}

TEST_F(SignatureFolders, RemoveDeletesOnlyTheSignaturesOwnEntries) {
  std::vector<std::string> own = {"acme.htm",
                                  "acme.rtf",
                                  "acme.txt",
                                  "ACME.HTM.bak",
                                  "acme_files/image001.png",
                                  "acme-Dateien/image001.png",
                                  "acme-old.txt",
                                  "acme (jdoe@corp.example).htm",
                                  "acme"};
  // The last entry shows that only names directly in the signature folder are compared: acme.htm
  // inside other_files stays, because its folder belongs to another signature.
  const std::vector<std::string> others = {"acme2.htm", "acmeCorp.htm", "acme2x",
                                           "acm.htm",   "xacme.htm",    "other_files/acme.htm"};
  // This must come before WriteSignature(own), which creates the files.
  if (platform::PathSeparator() == '/') own.push_back("acme?x");  // a name Windows cannot hold
  WriteSignature(own);
  WriteSignature(others);
  DeleteSignatureEntries(signatures, "acme");
  std::set<std::string> kept;
  for (const std::string& entry : Listing(signatures)) {
    // Folder entries are skipped because others lists files only; other_files/ would otherwise
    // make the sets differ.
    if (entry.back() != '/') kept.insert(entry);
  }
  EXPECT_EQ(kept, std::set<std::string>(others.begin(), others.end()));
}

TEST_F(SignatureFolders, RemoveOfASignatureWithoutFilesIsNoFailure) {
  // This call has to stay ahead of WriteSignature, which creates the folder.
  EXPECT_NO_THROW(DeleteSignatureEntries(signatures, "acme"));  // no signature folder at all
  WriteSignature({"other.htm"});
  EXPECT_NO_THROW(DeleteSignatureEntries(signatures, "acme"));
  EXPECT_TRUE(fs::exists(signatures + "other.htm"));
}

TEST_F(SignatureFolders, NamesThatCouldLeaveTheSignatureFolderAreRefused) {
  // Dots are refused only as the whole names "." and "..", so "ac.me" and even "..." pass. Both
  // slashes, the colon and the wildcards are refused on every platform, as is the empty name.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"acme", true}, {"acme corp", true}, {"ac.me", true}, {"...", true},  {"", false},
      {".", false},   {"..", false},       {"../x", false}, {"a/b", false}, {"a\\b", false},
      {"c:x", false}, {"ac*", false},      {"ac?e", false}, {"/", false},
  };
  for (const auto& [name, valid] : cases) EXPECT_EQ(IsValidSignatureName(name), valid) << name;

  WriteSignature({"acme.htm"});
  WriteFile(root.sub("data/microsoft/precious.htm"), "keep");
  // Both functions must refuse these names themselves, whatever their caller has checked. An empty
  // name matters most for deletion, since every file name begins with it.
  for (const std::string name : {"..", "../precious", "*", ""}) {
    EXPECT_THROW(DeleteSignatureEntries(signatures, name), std::runtime_error) << name;
    EXPECT_THROW(CopySignatureOut(signatures, name, root.sub("out")), std::runtime_error) << name;
  }
  EXPECT_EQ(RunJob({"/EXTRACT:../microsoft/precious", "/PATH:" + root.sub("out")}),
            std::make_pair(1, std::string("ERROR: Invalid signature name: ../microsoft/precious")));
  EXPECT_TRUE(fs::exists(signatures + "acme.htm"));
  EXPECT_TRUE(fs::exists(root.sub("data/microsoft/precious.htm")));
  // Neither the direct calls nor the job may create the destination before the name is refused.
  EXPECT_FALSE(fs::exists(root.sub("out")));
}

}  // namespace
