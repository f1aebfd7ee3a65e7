// The contract of the well-known folders (platform/known_folders.h), the same for both
// builds: the application-data folder is the one the platform is set to (by
// ApplicationDataSeed), named without a trailing separator.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/known_folders.h"
#include "support/application_data_seed.h"
#include "support/temp_dir.h"
#include "support/thunderbird_home_seed.h"

namespace {

TEST(KnownFoldersContract, ApplicationDataIsTheFolderSetWithoutATrailingSeparator) {
  TempDir dir;
  const std::string separator(1, std::filesystem::path::preferred_separator);
  const std::pair<std::string, std::string> cases[] = {
      {dir.sub("Roaming"), dir.sub("Roaming")},
      {dir.sub("Roaming") + separator, dir.sub("Roaming")},
      {dir.sub("Application Data"), dir.sub("Application Data")},
  };
  for (const auto& [set, expected] : cases) {
    std::filesystem::create_directories(expected);
    const ApplicationDataSeed seed(set);
    EXPECT_EQ(platform::ApplicationDataFolder(), expected) << set;
  }
}

TEST(KnownFoldersContract, TheTestUsersApplicationDataIsNamedWithoutATrailingSeparator) {
  const std::string folder = platform::ApplicationDataFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_NE(folder.back(), std::filesystem::path::preferred_separator) << folder;
}

// Thunderbird's folder lies where the platform's Thunderbird keeps profiles.ini: in the
// home folder on POSIX, in the application-data folder on Windows.
TEST(KnownFoldersContract, ThunderbirdsFolderIsWhereThunderbirdKeepsItsProfiles) {
  TempDir dir;
  const ThunderbirdHomeSeed seed(dir.sub("user"));
  EXPECT_EQ(platform::ThunderbirdFolder(), seed.ThunderbirdFolder());
  EXPECT_NE(platform::ThunderbirdFolder().back(), std::filesystem::path::preferred_separator);
}

}  // namespace
