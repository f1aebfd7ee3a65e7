#include <stdexcept>

#include "support/posix/data_home.h"
#include "support/registry_sandbox.h"

namespace {
constexpr const char* kRoot = "HKEY_CURRENT_USER";
}

struct RegistrySandbox::Impl {
  DataHome home;
  std::string path = "\\Software\\pennrove-test";

  // Adds `lines` to the store, starting it when there is none. The parser takes a key
  // named twice as one key, so appending never conflicts with what is there.
  void Append(const std::string& lines) const {
    const auto file = home.RegistryFile(kRoot);
    std::string text = ReadFile(file);
    if (text.empty()) text = "Windows Registry Editor Version 5.00\n";
    WriteFile(file, text + "\n" + lines);
  }
};

RegistrySandbox::RegistrySandbox() : impl_(std::make_unique<Impl>()) {}
RegistrySandbox::~RegistrySandbox() = default;

const std::string& RegistrySandbox::Path() const { return impl_->path; }

void RegistrySandbox::MakeKey(const std::string& relative) {
  impl_->Append("[" + std::string(kRoot) + impl_->path + "\\" + relative + "]\n");
}

void RegistrySandbox::SetTextList(const std::string& relative, const std::string& name) {
  impl_->Append("[" + std::string(kRoot) + impl_->path + "\\" + relative + "]\n\"" + name +
                "\"=hex(7):61,00,00,00,62,00,00,00,00,00\n");
}
