#include "support/posix/scoped_environment.h"
#include "support/thunderbird_home_seed.h"

struct ThunderbirdHomeSeed::Impl {
  explicit Impl(const std::string& folder) : home("HOME", folder), thunderbird(folder + "/.thunderbird") {}
  ScopedEnvironment home;
  std::string thunderbird;
};

ThunderbirdHomeSeed::ThunderbirdHomeSeed(const std::string& folder) : impl_(std::make_unique<Impl>(folder)) {}
ThunderbirdHomeSeed::~ThunderbirdHomeSeed() = default;
const std::string& ThunderbirdHomeSeed::ThunderbirdFolder() const { return impl_->thunderbird; }
