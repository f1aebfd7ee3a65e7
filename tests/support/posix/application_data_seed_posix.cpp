#include "support/application_data_seed.h"
#include "support/posix/scoped_environment.h"

struct ApplicationDataSeed::Impl {
  explicit Impl(const std::string& folder) : data("XDG_DATA_HOME", folder) {}
  ScopedEnvironment data;
};

ApplicationDataSeed::ApplicationDataSeed(const std::string& folder) : impl_(std::make_unique<Impl>(folder)) {}

ApplicationDataSeed::~ApplicationDataSeed() = default;
