#include <filesystem>

#include "support/application_data_seed.h"
#include "support/thunderbird_home_seed.h"

struct ThunderbirdHomeSeed::Impl {
  explicit Impl(const std::string& folder) : data(folder), thunderbird(folder + "\\Thunderbird") {
    std::filesystem::create_directories(folder);
  }
  ApplicationDataSeed data;
  std::string thunderbird;
};

ThunderbirdHomeSeed::ThunderbirdHomeSeed(const std::string& folder) : impl_(std::make_unique<Impl>(folder)) {}
ThunderbirdHomeSeed::~ThunderbirdHomeSeed() = default;
const std::string& ThunderbirdHomeSeed::ThunderbirdFolder() const { return impl_->thunderbird; }
