// Points this process's application-data folder at a throwaway folder for one test:
// XDG_DATA_HOME and HOME are set to folders inside it and restored afterwards.
#pragma once

#include <filesystem>
#include <string>

#include "support/posix/scoped_environment.h"
#include "support/temp_dir.h"

class DataHome {
 public:
  DataHome() : data_("XDG_DATA_HOME", dir_.sub("data")), home_("HOME", dir_.sub("home")) {
    std::filesystem::create_directories(data());
  }

  // The folder that XDG_DATA_HOME names.
  std::filesystem::path data() const { return dir_.path() / "data"; }
  // The folder that HOME names.
  std::filesystem::path home() const { return dir_.path() / "home"; }
  // The registry store file of a root key, e.g. RegistryFile("HKEY_CURRENT_USER").
  std::filesystem::path RegistryFile(const std::string& rootName) const {
    return data() / "pennrove" / "registry" / (rootName + ".reg");
  }

 private:
  TempDir dir_;
  ScopedEnvironment data_;
  ScopedEnvironment home_;
};
