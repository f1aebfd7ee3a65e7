#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <stdexcept>

#include "platform/known_folders.h"
#include "support/program_home.h"

namespace fs = std::filesystem;

namespace {

// pennrove's own key, where a run records for the user the machines without a mail
// client: every test starts as a user who has never run on this machine.
constexpr const char* kOwnParent = "Software\\Tamsworth";
constexpr const char* kOwnKey = "Software\\Tamsworth\\Pennrove";
constexpr const char* kNoMailClient = "Machines Without Mail Client";

bool KeyExists(const char* path) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  RegCloseKey(key);
  return true;
}

void ForgetMachines() {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kOwnKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return;
  RegDeleteValueA(key, kNoMailClient);
  RegCloseKey(key);
}

std::set<fs::path> Entries(const fs::path& folder) {
  std::set<fs::path> entries;
  std::error_code missing;
  for (fs::directory_iterator it(folder, missing), end; !missing && it != end; it.increment(missing)) {
    entries.insert(it->path());
  }
  return entries;
}

}  // namespace

struct ProgramHome::Impl {
  std::string data;
  std::map<std::string, std::string> environment;
  fs::path microsoft;
  fs::path signatures;
  bool hadMicrosoft = false;
  bool hadSignatures = false;
  std::set<fs::path> signaturesBefore;
  bool hadOwnParent = false;
};

ProgramHome::ProgramHome() : impl_(std::make_unique<Impl>()) {
  impl_->data = platform::ApplicationDataFolder();
  if (impl_->data.empty()) throw std::runtime_error("the application-data folder is unknown");
  impl_->microsoft = fs::path(impl_->data) / "microsoft";
  impl_->signatures = impl_->microsoft / "signatures";
  impl_->hadMicrosoft = fs::exists(impl_->microsoft);
  impl_->hadSignatures = fs::exists(impl_->signatures);
  impl_->signaturesBefore = Entries(impl_->signatures);
  impl_->hadOwnParent = KeyExists(kOwnParent);
  ForgetMachines();
}

ProgramHome::~ProgramHome() {
  std::error_code ignored;
  for (const fs::path& entry : Entries(impl_->signatures)) {
    if (!impl_->signaturesBefore.contains(entry)) fs::remove_all(entry, ignored);
  }
  if (!impl_->hadSignatures) fs::remove(impl_->signatures, ignored);  // only when empty
  if (!impl_->hadMicrosoft) fs::remove(impl_->microsoft, ignored);
  ForgetMachines();
  if (!impl_->hadOwnParent) RegDeleteTreeA(HKEY_CURRENT_USER, kOwnParent);
}

const std::string& ProgramHome::ApplicationData() const { return impl_->data; }

std::string ProgramHome::SignatureFolder() const { return impl_->signatures.string() + "\\"; }

const std::map<std::string, std::string>& ProgramHome::Environment() const { return impl_->environment; }

// Only the signature folder: the rest of the profile belongs to Wine, which shows the
// user's POSIX home folder inside it.
std::vector<std::string> ProgramHome::Listing() const {
  std::vector<std::string> entries;
  if (!fs::exists(impl_->signatures)) return entries;
  for (const auto& entry : fs::recursive_directory_iterator(impl_->signatures)) {
    entries.push_back(fs::relative(entry.path(), impl_->signatures).string());
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}
