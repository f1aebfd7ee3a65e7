#include "signature/defaults_file.h"

#include <stdexcept>

TDefaultsFile::TDefaultsFile(std::string path) : path_(std::move(path)) {}

std::string TDefaultsFile::Read(const std::string&) const {
  throw std::runtime_error("the defaults file reader is not built yet");
}
