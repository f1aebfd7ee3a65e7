#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>

#include <random>
#include <stdexcept>

#include "support/registry_sandbox.h"

namespace {

constexpr const char* kTestRoot = "Software\\pennrove-test";

HKEY CreateKey(const std::string& path) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
      ERROR_SUCCESS) {
    throw std::runtime_error("cannot create the registry key " + path);
  }
  return key;
}

}  // namespace

struct RegistrySandbox::Impl {
  std::string relative = std::string(kTestRoot) + "\\sandbox" + std::to_string(std::random_device()());
  std::string path = "\\" + relative;
};

RegistrySandbox::RegistrySandbox() : impl_(std::make_unique<Impl>()) { RegCloseKey(CreateKey(impl_->relative)); }

RegistrySandbox::~RegistrySandbox() {
  RegDeleteTreeA(HKEY_CURRENT_USER, impl_->relative.c_str());
  RegDeleteKeyA(HKEY_CURRENT_USER, impl_->relative.c_str());
  RegDeleteKeyA(HKEY_CURRENT_USER, kTestRoot);  // only when nothing else is left in it
}

const std::string& RegistrySandbox::Path() const { return impl_->path; }

void RegistrySandbox::MakeKey(const std::string& relative) {
  RegCloseKey(CreateKey(impl_->relative + "\\" + relative));
}

void RegistrySandbox::SetTextList(const std::string& relative, const std::string& name) {
  const HKEY key = CreateKey(impl_->relative + "\\" + relative);
  static const char kList[] = "a\0b\0";
  const LONG result = RegSetValueExA(key, name.c_str(), 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(kList),
                                     sizeof kList);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) throw std::runtime_error("cannot write the registry value " + name);
}
