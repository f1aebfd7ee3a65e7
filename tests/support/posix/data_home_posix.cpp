#include <stdlib.h>

#include "support/data_home.h"

namespace {

std::optional<std::string> Get(const char* name) {
  const char* value = getenv(name);
  return value == nullptr ? std::nullopt : std::optional<std::string>(value);
}

void Restore(const char* name, const std::optional<std::string>& value) {
  if (value) {
    setenv(name, value->c_str(), 1);
  } else {
    unsetenv(name);
  }
}

}  // namespace

DataHome::DataHome() : oldData_(Get("XDG_DATA_HOME")), oldHome_(Get("HOME")) {
  std::filesystem::create_directories(data());
  setenv("XDG_DATA_HOME", data().c_str(), 1);
  setenv("HOME", home().c_str(), 1);
}

DataHome::~DataHome() {
  Restore("XDG_DATA_HOME", oldData_);
  Restore("HOME", oldHome_);
}
