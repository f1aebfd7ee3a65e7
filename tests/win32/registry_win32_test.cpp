// The registry against the real registry, in a scratch key of the current
// user that each test makes with the API itself and removes again: the bytes the
// registry holds after a write (what every registry must do is in
// registry_contract_test.cpp).
#include <windows.h>
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <random>
#include <stdexcept>

#include "platform/registry.h"

namespace {

constexpr const char* kTestRoot = "Software\\pennrove-test";

// HKCU\Software\pennrove-test\<random>, made on construction, removed with
// everything below pennrove-test on destruction.
class ScratchKey {
 public:
  ScratchKey() : path_(std::string(kTestRoot) + "\\key" + std::to_string(std::random_device()())) {
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_,
                        nullptr) != ERROR_SUCCESS) {
      throw std::runtime_error("cannot create the scratch key " + path_);
    }
  }
  ~ScratchKey() {
    RegCloseKey(key_);
    RegDeleteTreeA(HKEY_CURRENT_USER, kTestRoot);
    RegDeleteKeyA(HKEY_CURRENT_USER, kTestRoot);
  }
  ScratchKey(const ScratchKey&) = delete;
  ScratchKey& operator=(const ScratchKey&) = delete;

  // The key as Registry::Open takes it: absolute, with the leading separator.
  std::string AccessorPath() const { return "\\" + path_; }
  HKEY get() const { return key_; }

  void SetRaw(const std::string& name, DWORD type, const std::string& bytes) const {
    RegSetValueExA(key_, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                   static_cast<DWORD>(bytes.size()));
  }

  // The value's type and bytes as the registry holds them; type 0 when missing.
  std::pair<DWORD, std::string> Raw(const std::string& name) const {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key_, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return {0, ""};
    std::string bytes(size, '\0');
    RegQueryValueExA(key_, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size);
    bytes.resize(size);
    return {type, bytes};
  }

 private:
  std::string path_;
  HKEY key_ = nullptr;
};

TEST(Win32Registry, WritesEachTypeAsTheRegistryHoldsIt) {
  ScratchKey scratch;
  const auto registry = platform::OpenUserRegistry();
  // Key names ignore letter case; separators at either end do not matter.
  std::string path = scratch.AccessorPath();
  for (char& c : path) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const auto key = registry->Open(platform::RegistryRoot::CurrentUser, path + "\\");
  ASSERT_NE(key, nullptr);

  const std::string signatureName("a\0c\0m\0e\0\0\0", 10);
  key->WriteBinary("New Signature", signatureName);
  key->WriteString("NewSignature", "acme");
  key->WriteString("", "default value");
  EXPECT_EQ(scratch.Raw("New Signature"), (std::pair<DWORD, std::string>{REG_BINARY, signatureName}));
  EXPECT_EQ(scratch.Raw("NewSignature"), (std::pair<DWORD, std::string>{REG_SZ, std::string("acme\0", 5)}));
  EXPECT_EQ(key->ReadString("NewSignature"), "acme");
  EXPECT_EQ(key->ReadString(""), "default value");

  key->WriteString("NewSignature", "");  // replaces, and an empty text is a text
  EXPECT_EQ(key->ReadString("NewSignature"), "");

  const DWORD provider = 5;
  scratch.SetRaw("MAPI Provider", REG_DWORD, std::string(reinterpret_cast<const char*>(&provider), 4));
  scratch.SetRaw("Expanding", REG_EXPAND_SZ, std::string("%x%\0", 4));
  EXPECT_EQ(key->ReadInteger("MAPI Provider"), 5);
  EXPECT_EQ(key->ReadString("Expanding"), "%x%");
  EXPECT_TRUE(key->ValueExists("MAPI Provider"));
  EXPECT_FALSE(key->ValueExists("Email"));
}

// Another program deletes the key while a run has it open: each change fails, naming
// the value, the key and the system's reason, and makes no key again.
TEST(Win32Registry, ChangesToAKeyDeletedSinceItWasOpenedFail) {
  ScratchKey scratch;
  const auto registry = platform::OpenUserRegistry();
  const auto key = registry->Open(platform::RegistryRoot::CurrentUser, scratch.AccessorPath());
  ASSERT_NE(key, nullptr);
  const std::string path = scratch.AccessorPath().substr(1);
  RegDeleteTreeA(HKEY_CURRENT_USER, path.c_str());
  RegDeleteKeyA(HKEY_CURRENT_USER, path.c_str());
  const std::pair<std::string, std::function<void()>> changes[] = {
      {"Cannot write the registry value \"NewSignature\" in ",
       [&] { key->WriteString("NewSignature", "x"); }},
      {"Cannot write the registry value \"New Signature\" in ",
       [&] { key->WriteBinary("New Signature", "x"); }},
      {"Cannot delete the registry value \"Kept\" in ", [&] { key->DeleteValue("Kept"); }},
  };
  for (const auto& [start, change] : changes) {
    try {
      change();
      ADD_FAILURE() << "no failure: " << start;
    } catch (const std::runtime_error& failure) {
      const std::string expected = start + key->Name() + ": ";
      EXPECT_TRUE(std::string(failure.what()).starts_with(expected)) << failure.what();
      EXPECT_GT(std::string(failure.what()).size(), expected.size()) << "a reason follows";
    }
  }
  EXPECT_EQ(registry->Open(platform::RegistryRoot::CurrentUser, scratch.AccessorPath()), nullptr);
}

}  // namespace
