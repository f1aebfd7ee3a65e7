#include <algorithm>
#include <filesystem>

#include "support/program_home.h"
#include "support/temp_dir.h"

struct ProgramHome::Impl {
  TempDir root;
  std::string data = root.sub("data");
  std::map<std::string, std::string> environment = {{"XDG_DATA_HOME", data}, {"HOME", root.sub("home")}};
};

ProgramHome::ProgramHome() : impl_(std::make_unique<Impl>()) {}
ProgramHome::~ProgramHome() = default;

const std::string& ProgramHome::ApplicationData() const { return impl_->data; }

std::string ProgramHome::SignatureFolder() const { return impl_->data + "/microsoft/signatures/"; }

const std::map<std::string, std::string>& ProgramHome::Environment() const { return impl_->environment; }

std::vector<std::string> ProgramHome::Listing() const {
  std::vector<std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(impl_->root.path())) {
    entries.push_back(std::filesystem::relative(entry.path(), impl_->root.path()).string());
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}
