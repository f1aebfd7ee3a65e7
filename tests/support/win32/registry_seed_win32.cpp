// The Windows registry seed: the registry API on scratch keys of the test's own. Value
// names and texts pass through the wide calls, so that text in any script is stored as
// the registry holds it and never as the ANSI code page can spell it.
#include <cstring>
#include <random>
#include <stdexcept>

#include "support/registry_seed.h"
#include "support/win32/registry_keys.h"
#include "text/utf16.h"
#include "text/utf8.h"

namespace {

using Root = platform::RegistryRoot;

constexpr const char* kUserParent = "Software\\pennrove-test";

HKEY RootKey(Root root) { return root == Root::ClassesRoot ? HKEY_CLASSES_ROOT : HKEY_CURRENT_USER; }

// One key opened for writing values, created with the keys above it when missing.
class CreatedKey {
 public:
  CreatedKey(HKEY root, const std::string& path) {
    if (RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key_, nullptr) !=
        ERROR_SUCCESS) {
      throw std::runtime_error("the seed cannot create the registry key " + path);
    }
  }
  ~CreatedKey() { RegCloseKey(key_); }
  CreatedKey(const CreatedKey&) = delete;
  CreatedKey& operator=(const CreatedKey&) = delete;
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// UTF-8 as the wide calls take it.
std::wstring Wide(const std::string& utf8) {
  const std::u16string units = text::DecodeUtf8Lenient(utf8);
  return std::wstring(units.begin(), units.end());
}

// UTF-8 as the zero-terminated UTF-16LE bytes the registry holds for text.
std::string Utf16Text(const std::string& utf8) {
  return text::EncodeUtf16LittleEndian(text::DecodeUtf8Lenient(utf8) + u'\0');
}

std::string Utf8Text(const std::string& utf16) {
  return text::EncodeUtf8(text::DecodeUtf16LittleEndian(utf16), U'\uFFFD');
}

// The value's type and bytes as RegSetValueExW takes them.
std::pair<DWORD, std::string> RawValue(const SeedValue& value) {
  switch (value.kind) {
    case SeedKind::Text:
      return {REG_SZ, Utf16Text(value.data)};
    case SeedKind::ExpandableText:
      return {REG_EXPAND_SZ, Utf16Text(value.data)};
    case SeedKind::Integer:
      return {REG_DWORD, std::string(reinterpret_cast<const char*>(&value.number), sizeof value.number)};
    case SeedKind::TextList:
      return {REG_MULTI_SZ, Utf16Text(value.data)};
    case SeedKind::Binary:
      break;
  }
  return {REG_BINARY, value.data};
}

// The value as RegQueryValueExW reads it; nothing when the key or the value is missing.
std::optional<RegistryValue> QueryWide(HKEY root, const std::string& path, const std::string& name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(root, Wide(path).c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return std::nullopt;
  RegistryValue value;
  DWORD size = 0;
  LONG result = RegQueryValueExW(key, Wide(name).c_str(), nullptr, &value.type, nullptr, &size);
  if (result == ERROR_SUCCESS) {
    value.bytes.resize(size);
    result = RegQueryValueExW(key, Wide(name).c_str(), nullptr, &value.type,
                              reinterpret_cast<BYTE*>(value.bytes.data()), &size);
    value.bytes.resize(size);
  }
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) return std::nullopt;
  return value;
}

SeedValue FromRaw(const RegistryValue& raw) {
  switch (raw.type) {
    case REG_SZ:
      return SeedValue::Text(Utf8Text(raw.bytes));
    case REG_EXPAND_SZ:
      return SeedValue::ExpandableText(Utf8Text(raw.bytes));
    case REG_DWORD: {
      std::uint32_t number = 0;
      if (raw.bytes.size() != sizeof number) throw std::runtime_error("a registry integer of the wrong size");
      std::memcpy(&number, raw.bytes.data(), sizeof number);
      return SeedValue::Integer(number);
    }
    case REG_BINARY:
      return SeedValue::Binary(raw.bytes);
    default:
      throw std::runtime_error("the seed knows no registry value of type " + std::to_string(raw.type));
  }
}

}  // namespace

struct RegistrySeed::Impl {
  const std::string suffix = std::to_string(std::random_device()());
  const std::string userScratch = std::string(kUserParent) + "\\key" + suffix;
  const std::string classesScratch = "pennrove-test-" + suffix;

  std::string Relative(const std::string& key, Root root) const {
    return (root == Root::ClassesRoot ? classesScratch : userScratch) + (key.empty() ? "" : "\\" + key);
  }
};

RegistrySeed::RegistrySeed() : impl_(std::make_unique<Impl>()) {}

RegistrySeed::~RegistrySeed() {
  RegDeleteTreeA(HKEY_CURRENT_USER, impl_->userScratch.c_str());
  RegDeleteKeyA(HKEY_CURRENT_USER, kUserParent);  // only when no other seed uses it
  RegDeleteTreeA(HKEY_CLASSES_ROOT, impl_->classesScratch.c_str());
}

std::string RegistrySeed::Path(const std::string& key, Root root) const {
  return "\\" + impl_->Relative(key, root);
}

void RegistrySeed::CreateKey(const std::string& key, Root root) {
  const CreatedKey created(RootKey(root), impl_->Relative(key, root));
}

void RegistrySeed::Set(const std::string& key, const std::string& name, const SeedValue& value, Root root) {
  const CreatedKey created(RootKey(root), impl_->Relative(key, root));
  const auto [type, bytes] = RawValue(value);
  if (RegSetValueExW(created.get(), Wide(name).c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                     static_cast<DWORD>(bytes.size())) != ERROR_SUCCESS) {
    throw std::runtime_error("the seed cannot write the registry value " + name);
  }
}

void RegistrySeed::DeleteKey(const std::string& key, Root root) {
  const std::string path = impl_->Relative(key, root);
  RegDeleteTreeA(RootKey(root), path.c_str());
  RegDeleteKeyA(RootKey(root), path.c_str());
  if (KeyExists(key, root)) throw std::runtime_error("the seed cannot delete the registry key " + path);
}

bool RegistrySeed::KeyExists(const std::string& key, Root root) const {
  HKEY opened = nullptr;
  if (RegOpenKeyExA(RootKey(root), impl_->Relative(key, root).c_str(), 0, KEY_READ, &opened) !=
      ERROR_SUCCESS) {
    return false;
  }
  RegCloseKey(opened);
  return true;
}

std::optional<SeedValue> RegistrySeed::Get(const std::string& key, const std::string& name, Root root) const {
  const std::optional<RegistryValue> raw = QueryWide(RootKey(root), impl_->Relative(key, root), name);
  if (!raw) return std::nullopt;
  return FromRaw(*raw);
}
