#include "directory/directory.h"

#include <stdexcept>

struct TDirectory::Impl {};

std::string LogonDomain() { throw std::runtime_error("directory lookup is not built yet"); }

TDirectory::TDirectory() = default;
TDirectory::~TDirectory() = default;

void TDirectory::Open(const std::string&) {
  throw std::runtime_error("directory lookup is not built yet");
}

std::string TDirectory::LookupAttribute(const std::string&, const std::string&, const std::string&) {
  return {};
}
