// The POSIX registry seed: edits the registry-export files of a throwaway data folder.
#include <stdexcept>
#include <vector>

#include "platform/posix/reg_file.h"
#include "platform/utf8.h"
#include "support/posix/data_home.h"
#include "support/registry_seed.h"
#include "support/temp_dir.h"

namespace {

using platform::RegFile;
using platform::RegKey;
using platform::RegValue;
using platform::RegValueKind;
using platform::SameRegName;
using Root = platform::RegistryRoot;

const char* RootName(Root root) { return root == Root::ClassesRoot ? "HKEY_CLASSES_ROOT" : "HKEY_CURRENT_USER"; }

// The scratch key of each root, as in the Windows seed.
std::string ScratchKey(Root root) { return root == Root::ClassesRoot ? "pennrove-test" : "Software\\pennrove-test"; }

std::string Relative(const std::string& key, Root root) {
  return ScratchKey(root) + (key.empty() ? "" : "\\" + key);
}

// Whether `path` is `key` or lies below it.
bool AtOrBelow(const std::string& path, const std::string& key) {
  return SameRegName(path, key) ||
         (path.size() > key.size() && path[key.size()] == '\\' && SameRegName(path.substr(0, key.size()), key));
}

// Text as the registry keeps expandable text: UTF-16LE, zero-terminated.
std::string Utf16LittleEndian(const std::string& text) {
  std::string bytes;
  for (const char16_t unit : platform::DecodeUtf8Lenient(text) + u'\0') {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

std::string FromUtf16LittleEndian(const std::string& bytes) {
  std::u16string text;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto unit = static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                            static_cast<unsigned char>(bytes[i + 1]) << 8);
    if (unit == 0) break;
    text += unit;
  }
  return platform::EncodeUtf8(text, U'?');
}

RegValue ToRegValue(const std::string& name, const SeedValue& value) {
  RegValue stored;
  stored.name = name;
  switch (value.kind) {
    case SeedKind::Text:
      stored.kind = RegValueKind::Text;
      stored.text = value.data;
      break;
    case SeedKind::ExpandableText:
      stored.kind = RegValueKind::Hex;
      stored.hexType = 2;
      stored.bytes = Utf16LittleEndian(value.data);
      break;
    case SeedKind::Integer:
      stored.kind = RegValueKind::Dword;
      stored.number = value.number;
      break;
    case SeedKind::Binary:
      stored.kind = RegValueKind::Hex;
      stored.hexType = 3;
      stored.bytes = value.data;
      break;
  }
  return stored;
}

SeedValue FromRegValue(const RegValue& value) {
  if (value.kind == RegValueKind::Text) return SeedValue::Text(value.text);
  if (value.kind == RegValueKind::Dword) return SeedValue::Integer(value.number);
  if (value.hexType == 2) return SeedValue::ExpandableText(FromUtf16LittleEndian(value.bytes));
  if (value.hexType == 3) return SeedValue::Binary(value.bytes);
  throw std::runtime_error("the seed knows no registry value of type " + std::to_string(value.hexType));
}

}  // namespace

struct RegistrySeed::Impl {
  DataHome home;

  std::filesystem::path File(Root root) const { return home.RegistryFile(RootName(root)); }

  RegFile Load(Root root) const {
    const std::string text = ReadFile(File(root));
    return text.empty() ? RegFile{} : platform::ParseRegFile(text, RootName(root), File(root).string());
  }

  void Save(Root root, const RegFile& file) const { WriteFile(File(root), platform::FormatRegFile(file)); }

  static RegKey& KeyEntry(RegFile& file, const std::string& path) {
    for (RegKey& key : file.keys) {
      if (SameRegName(key.path, path)) return key;
    }
    return file.keys.emplace_back(RegKey{path, {}});
  }

  static std::string FullPath(const std::string& key, Root root) {
    return std::string(RootName(root)) + "\\" + Relative(key, root);
  }
};

RegistrySeed::RegistrySeed() : impl_(std::make_unique<Impl>()) {}
RegistrySeed::~RegistrySeed() = default;

std::string RegistrySeed::Path(const std::string& key, Root root) const { return "\\" + Relative(key, root); }

void RegistrySeed::CreateKey(const std::string& key, Root root) {
  RegFile file = impl_->Load(root);
  Impl::KeyEntry(file, Impl::FullPath(key, root));
  impl_->Save(root, file);
}

void RegistrySeed::Set(const std::string& key, const std::string& name, const SeedValue& value, Root root) {
  RegFile file = impl_->Load(root);
  std::vector<RegValue>& values = Impl::KeyEntry(file, Impl::FullPath(key, root)).values;
  RegValue stored = ToRegValue(name, value);
  for (RegValue& existing : values) {
    if (SameRegName(existing.name, name)) {
      existing = std::move(stored);
      impl_->Save(root, file);
      return;
    }
  }
  values.push_back(std::move(stored));
  impl_->Save(root, file);
}

void RegistrySeed::DeleteKey(const std::string& key, Root root) {
  RegFile file = impl_->Load(root);
  const std::string path = Impl::FullPath(key, root);
  std::erase_if(file.keys, [&](const RegKey& entry) { return AtOrBelow(entry.path, path); });
  impl_->Save(root, file);
}

bool RegistrySeed::KeyExists(const std::string& key, Root root) const {
  const RegFile file = impl_->Load(root);
  const std::string path = Impl::FullPath(key, root);
  for (const RegKey& entry : file.keys) {
    if (AtOrBelow(entry.path, path)) return true;
  }
  return false;
}

std::optional<SeedValue> RegistrySeed::Get(const std::string& key, const std::string& name, Root root) const {
  const RegFile file = impl_->Load(root);
  const std::string path = Impl::FullPath(key, root);
  for (const RegKey& entry : file.keys) {
    if (!SameRegName(entry.path, path)) continue;
    for (const RegValue& value : entry.values) {
      if (SameRegName(value.name, name)) return FromRegValue(value);
    }
  }
  return std::nullopt;
}
