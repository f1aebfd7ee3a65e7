// Points the user's application-data folder at a folder of the test's choosing for the
// seed's life, by the platform's own means, and puts the old setting back afterwards.
// POSIX: XDG_DATA_HOME. Windows: the "AppData" value (plain text) of the current
// user's Explorer "User Shell Folders" key, where SHGetFolderPathA finds the folder.
#pragma once

#include <memory>
#include <string>

class ApplicationDataSeed {
 public:
  explicit ApplicationDataSeed(const std::string& folder);
  ~ApplicationDataSeed();
  ApplicationDataSeed(const ApplicationDataSeed&) = delete;
  ApplicationDataSeed& operator=(const ApplicationDataSeed&) = delete;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};
