// The POSIX registry seed: edits the registry-export files of a throwaway data folder.
#include <stdexcept>
#include <vector>

#include "platform/posix/reg_file.h"
#include "support/posix/data_home.h"
#include "support/registry_seed.h"
#include "support/temp_dir.h"
#include "text/utf16.h"
#include "text/utf8.h"

namespace {

using platform::RegFile;
using platform::RegKey;
using platform::RegValue;
using platform::RegValueKind;
using platform::RootName;
using platform::SameRegName;
using Root = platform::RegistryRoot;

// The scratch key of each root, as in the Windows seed.
std::string ScratchKey(Root root) {
  return root == Root::ClassesRoot ? "pennrove-test" : "Software\\pennrove-test";
}

std::string Relative(const std::string& key, Root root) {
  return ScratchKey(root) + (key.empty() ? "" : "\\" + key);
}

// Whether `path` is `key` or lies below it.
bool AtOrBelow(const std::string& path, const std::string& key) {
  return SameRegName(path, key) || (path.size() > key.size() && path[key.size()] == '\\' &&
                                    SameRegName(path.substr(0, key.size()), key));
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
      stored.bytes = text::EncodeUtf16LittleEndian(text::DecodeUtf8Lenient(value.data) + u'\0');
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
    case SeedKind::TextList:
      stored.kind = RegValueKind::Hex;
      stored.hexType = 7;
      stored.bytes = text::EncodeUtf16LittleEndian(text::DecodeUtf8Lenient(value.data) + u'\0');
      break;
  }
  return stored;
}

SeedValue FromRegValue(const RegValue& value) {
  if (value.kind == RegValueKind::Text) return SeedValue::Text(value.text);
  if (value.kind == RegValueKind::Dword) return SeedValue::Integer(value.number);
  if (value.hexType == 2) {
    return SeedValue::ExpandableText(text::EncodeUtf8(text::DecodeUtf16LittleEndian(value.bytes), U'?'));
  }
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

  // Reads the root's store, lets `change` alter it and writes it back.
  template <typename Change>
  void Edit(Root root, Change change) const {
    RegFile file = Load(root);
    change(file);
    WriteFile(File(root), platform::FormatRegFile(file));
  }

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
  impl_->Edit(root, [&](RegFile& file) { Impl::KeyEntry(file, Impl::FullPath(key, root)); });
}

void RegistrySeed::Set(const std::string& key, const std::string& name, const SeedValue& value, Root root) {
  impl_->Edit(root, [&](RegFile& file) {
    std::vector<RegValue>& values = Impl::KeyEntry(file, Impl::FullPath(key, root)).values;
    std::erase_if(values, [&](const RegValue& existing) { return SameRegName(existing.name, name); });
    values.push_back(ToRegValue(name, value));
  });
}

void RegistrySeed::DeleteKey(const std::string& key, Root root) {
  const std::string path = Impl::FullPath(key, root);
  impl_->Edit(root, [&](RegFile& file) {
    std::erase_if(file.keys, [&](const RegKey& entry) { return AtOrBelow(entry.path, path); });
  });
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
