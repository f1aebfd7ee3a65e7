// The shell's file operation on real folders: wildcard sets with subfolders, a
// destination that does not exist yet, replacement without questions, deletion.
#include <gtest/gtest.h>

#include "platform/file_operation.h"
#include "support/temp_dir.h"

namespace {

// The steps build on each other: the first copy creates the destination, the second replaces a
// file in it, and the deletions work on what both left there.
TEST(Win32FileOperation, CopiesAWildcardSetIntoAMissingFolderAndDeletesByPrefix) {
  TempDir dir;
  WriteFile(dir.path() / "src" / "acme" / "acme.htm", "<p>%name%</p>");
  WriteFile(dir.path() / "src" / "acme" / "acme.txt", "old");
  WriteFile(dir.path() / "src" / "acme" / "readme.txt", "read me");
  WriteFile(dir.path() / "src" / "acme" / "acme_files" / "logo.png", "png");
  const auto out = dir.path() / "out" / "deep" / "Signatures";
  // Shares the prefix "acme" without being part of the same set of names, to show below that the
  // wildcard takes it as well.
  WriteFile(dir.path() / "src" / "acme" / "acme2.htm", "other");

  // A path with a ".." step is made absolute before the operation.
  const std::string source = dir.sub("src\\acme\\..\\acme\\*.*");
  ASSERT_TRUE(platform::CopyFiles({source}, out.string()));
  EXPECT_EQ(ReadFile(out / "acme.htm"), "<p>%name%</p>");
  EXPECT_EQ(ReadFile(out / "readme.txt"), "read me");
  EXPECT_EQ(ReadFile(out / "acme_files" / "logo.png"), "png");

  WriteFile(dir.path() / "src" / "acme" / "acme.txt", "new");
  // The trailing backslash checks that the destination may be written either way. Only acme.txt
  // has changed since the first copy, so reading "new" proves the existing file was overwritten.
  ASSERT_TRUE(platform::CopyFiles({source}, out.string() + "\\"));
  EXPECT_EQ(ReadFile(out / "acme.txt"), "new") << "replaced without a question";

  // The pattern matches by prefix alone, so acme2.htm and the folder acme_files with its contents
  // go too, while readme.txt stays.
  ASSERT_TRUE(platform::DeleteFiles({(out / "acme*").string()}));
  EXPECT_FALSE(std::filesystem::exists(out / "acme.htm"));
  EXPECT_FALSE(std::filesystem::exists(out / "acme2.htm"));
  EXPECT_FALSE(std::filesystem::exists(out / "acme_files"));
  EXPECT_EQ(ReadFile(out / "readme.txt"), "read me");

  EXPECT_TRUE(platform::DeleteFiles({(out / "acme*").string()})) << "nothing left to delete is no failure";
}

// Here the wildcard selects by prefix, so other.htm must stay behind. Neither folder of the target
// exists beforehand, and one has a space in its name.
TEST(Win32FileOperation, CopiesAPrefixSetIntoAMissingFolder) {
  TempDir dir;
  const auto signatures = dir.path() / "Signatures";
  WriteFile(signatures / "acme.htm", "h");
  WriteFile(signatures / "acme.rtf", "r");
  WriteFile(signatures / "acme_files" / "a.png", "a");
  WriteFile(signatures / "other.htm", "o");
  const auto target = dir.path() / "my templates" / "acme";
  ASSERT_TRUE(platform::CopyFiles({(signatures / "acme*").string()}, target.string()));
  EXPECT_EQ(ReadFile(target / "acme.rtf"), "r");
  EXPECT_EQ(ReadFile(target / "acme_files" / "a.png"), "a");
  EXPECT_FALSE(std::filesystem::exists(target / "other.htm"));
}

}  // namespace
