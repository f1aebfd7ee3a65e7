#include "signature/defaults_file.h"

#include "platform/ini_file.h"

TDefaultsFile::TDefaultsFile(std::string path) : path_(std::move(path)) {}

std::string TDefaultsFile::Read(const std::string& name) const {
  return platform::ReadIniString(path_, "DefaultValues", name, "");
}
