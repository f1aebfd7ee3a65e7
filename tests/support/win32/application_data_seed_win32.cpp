#include <optional>
#include <stdexcept>

#include "support/application_data_seed.h"
#include "support/win32/registry_keys.h"

namespace {

constexpr const char* kShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
constexpr const char* kAppData = "AppData";

// Sets or (with no value) deletes the "AppData" value.
void Put(const std::optional<RegistryValue>& value) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, kShellFolders, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                      nullptr) != ERROR_SUCCESS) {
    throw std::runtime_error(std::string("cannot open the registry key ") + kShellFolders);
  }
  const LONG result = value ? RegSetValueExA(key, kAppData, 0, value->type,
                                             reinterpret_cast<const BYTE*>(value->bytes.data()),
                                             static_cast<DWORD>(value->bytes.size()))
                            : RegDeleteValueA(key, kAppData);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS && !(result == ERROR_FILE_NOT_FOUND && !value)) {
    throw std::runtime_error(std::string("cannot set the registry value ") + kAppData);
  }
}

}  // namespace

struct ApplicationDataSeed::Impl {
  std::optional<RegistryValue> old;
};

ApplicationDataSeed::ApplicationDataSeed(const std::string& folder)
    : impl_(std::make_unique<Impl>(Impl{QueryValue(HKEY_CURRENT_USER, kShellFolders, kAppData)})) {
  // Plain text: with expandable text there, Wine starts no program at all (CreateProcessW
  // fails with ERROR_INTERNAL_ERROR).
  Put(RegistryValue{REG_SZ, folder + '\0'});
}

ApplicationDataSeed::~ApplicationDataSeed() {
  try {
    Put(impl_->old);
  } catch (const std::exception&) {  // nothing better to do in a destructor; the next run sees it
  }
}
