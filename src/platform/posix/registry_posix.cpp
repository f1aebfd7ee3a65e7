// The registry store of the POSIX build: one registry-export text file per root key in
// <application data>/pennrove/registry/. A file is parsed once per run into an index
// by key, and parsed again only when it has changed on disk since (another program
// wrote it); every change alters the parsed store and replaces the file atomically
// once, so whatever else the file holds keeps its meaning.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "platform/ascii.h"
#include "platform/known_folders.h"
#include "platform/leftovers.h"
#include "platform/posix/reg_file.h"
#include "platform/registry.h"
#include "platform/replacement_file.h"
#include "platform/utf8.h"

namespace platform {

namespace {

// Owns one open file descriptor.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

[[noreturn]] void FailWith(const std::string& what, const std::string& path) {
  throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

const char* RootName(RegistryRoot root) {
  return root == RegistryRoot::ClassesRoot ? "HKEY_CLASSES_ROOT" : "HKEY_CURRENT_USER";
}

std::string StoreFile(RegistryRoot root) {
  const std::string data = ApplicationDataFolder();
  if (data.empty())
    throw std::runtime_error("Cannot find the registry store: neither XDG_DATA_HOME nor HOME is set");
  return data + "/pennrove/registry/" + RootName(root) + ".reg";
}

// The whole file, or nothing when it does not exist.
std::optional<std::string> ReadWholeFile(const std::string& path) {
  FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
    FailWith("Cannot read the registry file", path);
  }
  std::string content;
  char buffer[8192];
  for (;;) {
    const ssize_t count = read(file.get(), buffer, sizeof buffer);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) FailWith("Cannot read the registry file", path);
    if (count == 0) return content;
    content.append(buffer, static_cast<std::size_t>(count));
  }
}

// Replaces the file with `content` so that a reader sees either the old or the new
// file, never a part of one. The file keeps its permissions.
void ReplaceFile(const std::string& path, const std::string& content) {
  try {
    ReplacementFile file(path);
    file.Write(content);
    file.Commit();
  } catch (const std::runtime_error& failure) {
    throw std::runtime_error("Cannot write the registry file " + path + ": " + failure.what());
  }
}

// "\Software\X\" below HKEY_CURRENT_USER gives "HKEY_CURRENT_USER\Software\X".
std::string FullKeyPath(RegistryRoot root, const std::string& path) {
  const auto first = path.find_first_not_of('\\');
  if (first == std::string::npos) return RootName(root);
  const auto last = path.find_last_not_of('\\');
  return std::string(RootName(root)) + "\\" + path.substr(first, last - first + 1);
}

std::vector<RegValue>::iterator FindValue(RegKey& key, const std::string& name) {
  for (auto it = key.values.begin(); it != key.values.end(); ++it) {
    if (SameRegName(it->name, name)) return it;
  }
  return key.values.end();
}

// What tells one version of a store file from another without reading it: a
// replacement is a new file (another inode), an edit in place changes the size or the
// modification time.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  std::int64_t modified = 0;  // nanoseconds

  bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return FileIdentity{info.st_dev, info.st_ino, info.st_size,
                      static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// One store file, parsed, with an index from each key path (lower-cased) to its entry
// and the set of every key path that exists (those with an entry and every path above
// one), so that opening a key and finding it cost the same however many keys there are.
struct Store {
  std::string file;
  std::optional<FileIdentity> identity;  // of the file as parsed or last written
  bool exists = false;
  RegFile content;
  std::unordered_map<std::string, std::size_t> entries;
  std::unordered_set<std::string> paths;

  void Index() {
    entries.clear();
    paths.clear();
    for (std::size_t i = 0; i < content.keys.size(); ++i) AddToIndex(i);
  }

  void AddToIndex(std::size_t i) {
    const std::string path = AsciiLowerCase(content.keys[i].path);
    entries.emplace(path, i);
    for (std::size_t cut = path.find('\\'); cut != std::string::npos; cut = path.find('\\', cut + 1)) {
      paths.insert(path.substr(0, cut));
    }
    paths.insert(path);
  }

  bool KeyExists(const std::string& fullPath) const { return paths.count(AsciiLowerCase(fullPath)) > 0; }

  RegKey* FindKey(const std::string& fullPath) {
    const auto it = entries.find(AsciiLowerCase(fullPath));
    return it == entries.end() ? nullptr : &content.keys[it->second];
  }

  // Writes the store back to its file in one step. When that fails the file is as it
  // was, and is parsed again when next asked for.
  void Save() {
    try {
      ReplaceFile(file, FormatRegFile(content));
    } catch (...) {
      file.clear();
      throw;
    }
    identity = IdentityOf(file);
  }

  RegKey& KeyForChange(const std::string& fullPath) {
    if (RegKey* key = FindKey(fullPath)) return *key;
    content.keys.push_back(RegKey{fullPath, {}});
    AddToIndex(content.keys.size() - 1);
    return content.keys.back();
  }
};

std::string DisplayName(const std::string& name) { return name.empty() ? "(default)" : "\"" + name + "\""; }

// The name of the key directly below `parent` that `path` lies in ("" when it does
// not lie below it): "B" for "A\B\C" below "A".
std::string ChildName(const std::string& path, const std::string& parent) {
  if (path.size() <= parent.size() + 1 || path[parent.size()] != '\\' ||
      !SameRegName(path.substr(0, parent.size()), parent)) {
    return {};
  }
  const std::string rest = path.substr(parent.size() + 1);
  return rest.substr(0, rest.find('\\'));
}

}  // namespace

struct Registry::Impl {
  RegistryRoot root = RegistryRoot::CurrentUser;
  std::string openKey;                   // full path of the open key; empty when none is open
  Store* store = nullptr;                // the store of the open key
  std::map<std::string, Store> stores;   // by file; parsed once, again only when changed on disk
  std::set<std::string> clearedFolders;  // store folders cleared of ended runs' temporary files
  RegKey emptyKey;                       // stands for an open key that has no entry of its own

  // The store in `file`, parsed when first asked for or when the file has changed
  // since (another program edited it); nullptr when the file does not exist.
  Store* Load(const std::string& file) {
    ClearLeftovers(file);
    Store& store = stores[file];
    const std::optional<FileIdentity> identity = IdentityOf(file);
    if (store.file.empty() || !identity || identity != store.identity) {
      store.file.clear();  // stays unparsed when reading or parsing fails
      const std::optional<std::string> text = ReadWholeFile(file);
      store.content = text ? ParseRegFile(*text, RootName(root), file) : RegFile{};
      store.exists = text.has_value();
      store.identity = identity;
      store.file = file;
      store.Index();
    }
    return store.exists ? &store : nullptr;
  }

  // Temporary files that ended runs left beside the store files.
  void ClearLeftovers(const std::string& file) {
    const std::string folder = file.substr(0, file.rfind('/') + 1);
    if (!clearedFolders.insert(folder).second) return;
    for (const Leftover& leftover : FindLeftovers(folder)) {
      if (leftover.kind == "tmp") RemoveLeftover(leftover);
    }
  }

  [[noreturn]] static void NoKeyOpen(const std::string& name) {
    throw std::runtime_error("No registry key is open for the value " + DisplayName(name));
  }

  RegKey& Key(const std::string& name) {
    if (openKey.empty()) NoKeyOpen(name);
    if (RegKey* key = store->FindKey(openKey)) return *key;
    emptyKey = RegKey{openKey, {}};
    return emptyKey;
  }

  RegValue& Value(const std::string& name) {
    RegKey& key = Key(name);
    const auto it = FindValue(key, name);
    if (it == key.values.end()) {
      throw std::runtime_error("Registry value " + DisplayName(name) + " does not exist in " + openKey);
    }
    return *it;
  }

  [[noreturn]] void WrongType(const std::string& name, const char* wanted) const {
    throw std::runtime_error("Registry value " + DisplayName(name) + " in " + openKey + " is not " + wanted);
  }

  // Lets `change` alter the value `name` of the open key of the store as it is on disk
  // now, and writes the store once when `change` says it changed something. `verb`
  // ("write", "delete") names the change in failures.
  template <typename Change>
  bool Modify(const std::string& name, const char* verb, Change change) {
    if (openKey.empty()) NoKeyOpen(name);
    const std::string file = store->file;
    store = Load(file);
    if (store == nullptr || !store->KeyExists(openKey)) {
      store = &stores[file];  // the key stays open, as a handle to a deleted key does
      throw std::runtime_error(std::string("Cannot ") + verb + " the registry value " + DisplayName(name) +
                               " in " + openKey + ": the key no longer exists");
    }
    RegKey& key = store->KeyForChange(openKey);
    if (!change(key)) return false;
    store->Save();
    return true;
  }

  void Write(RegValue value) {
    const std::string name = value.name;
    Modify(name, "write", [&](RegKey& key) {
      const auto it = FindValue(key, value.name);
      if (it == key.values.end()) {
        key.values.push_back(std::move(value));
      } else {
        *it = std::move(value);
      }
      return true;
    });
  }
};

Registry::Registry() : impl_(std::make_unique<Impl>()) {}
Registry::~Registry() = default;

void Registry::SetRoot(RegistryRoot root) {
  CloseKey();
  impl_->root = root;
}

bool Registry::OpenKey(const std::string& path) {
  CloseKey();
  Store* store = impl_->Load(StoreFile(impl_->root));
  const std::string fullPath = FullKeyPath(impl_->root, path);
  if (store == nullptr || (fullPath != RootName(impl_->root) && !store->KeyExists(fullPath))) return false;
  impl_->store = store;
  impl_->openKey = fullPath;
  return true;
}

void Registry::CloseKey() {
  impl_->openKey.clear();
  impl_->store = nullptr;
}

// A key is made by an entry of its own in the store, written like any other change.
bool Registry::OpenOrCreateKey(const std::string& path) {
  if (OpenKey(path)) return true;
  const std::string file = StoreFile(impl_->root);
  const std::string fullPath = FullKeyPath(impl_->root, path);
  const auto cut = fullPath.rfind('\\');
  if (cut == std::string::npos) return false;
  const std::string parent = fullPath.substr(0, cut);
  Store* store = impl_->Load(file);
  if (store == nullptr || (parent != RootName(impl_->root) && !store->KeyExists(parent))) return false;
  store->KeyForChange(fullPath);
  store->Save();
  return OpenKey(path);
}

// Keys lie below the open key by their paths alone: a key without an entry of its own
// that only lies above deeper ones is listed too, as it exists.
std::vector<std::string> Registry::SubKeyNames() {
  if (impl_->openKey.empty()) throw std::runtime_error("No registry key is open to list its subkeys");
  std::vector<std::string> names;
  for (const RegKey& key : impl_->store->content.keys) {
    const std::string name = ChildName(key.path, impl_->openKey);
    if (name.empty()) continue;
    const bool known = std::any_of(names.begin(), names.end(),
                                   [&](const std::string& listed) { return SameRegName(listed, name); });
    if (!known) names.push_back(name);
  }
  return names;
}

RegistryValueType Registry::ValueType(const std::string& name) {
  if (impl_->openKey.empty()) return RegistryValueType::None;
  RegKey& key = impl_->Key(name);
  const auto it = FindValue(key, name);
  if (it == key.values.end()) return RegistryValueType::None;
  switch (it->kind) {
    case RegValueKind::Text:
      return RegistryValueType::Text;
    case RegValueKind::Dword:
      return RegistryValueType::Integer;
    case RegValueKind::Hex:
      if (it->hexType == 2) return RegistryValueType::Text;  // expandable text, which ReadString reads
      return it->hexType == 3 ? RegistryValueType::Binary : RegistryValueType::Other;
  }
  return RegistryValueType::Other;
}

bool Registry::ValueExists(const std::string& name) {
  if (impl_->openKey.empty()) return false;
  RegKey& key = impl_->Key(name);
  return FindValue(key, name) != key.values.end();
}

std::string Registry::ReadString(const std::string& name) {
  const RegValue& value = impl_->Value(name);
  if (value.kind == RegValueKind::Hex && value.hexType == 2) {  // expandable text, zero-terminated UTF-16LE
    return EncodeUtf8(DecodeUtf16LittleEndian(value.bytes), U'?');
  }
  if (value.kind != RegValueKind::Text) impl_->WrongType(name, "text");
  return value.text;
}

std::int32_t Registry::ReadInteger(const std::string& name) {
  const RegValue& value = impl_->Value(name);
  if (value.kind != RegValueKind::Dword) impl_->WrongType(name, "a 32-bit integer");
  return static_cast<std::int32_t>(value.number);
}

std::string Registry::ReadBinary(const std::string& name) {
  const RegValue& value = impl_->Value(name);
  if (value.kind != RegValueKind::Hex || value.hexType != 3) impl_->WrongType(name, "binary");
  return value.bytes;
}

void Registry::WriteBinary(const std::string& name, const std::string& bytes) {
  RegValue value;
  value.name = name;
  value.kind = RegValueKind::Hex;
  value.bytes = bytes;
  impl_->Write(std::move(value));
}

void Registry::WriteString(const std::string& name, const std::string& text) {
  RegValue value;
  value.name = name;
  value.kind = RegValueKind::Text;
  value.text = text;
  impl_->Write(std::move(value));
}

void Registry::WriteInteger(const std::string& name, std::int32_t number) {
  RegValue value;
  value.name = name;
  value.kind = RegValueKind::Dword;
  value.number = static_cast<std::uint32_t>(number);
  impl_->Write(std::move(value));
}

bool Registry::DeleteValue(const std::string& name) {
  return impl_->Modify(name, "delete", [&](RegKey& key) {
    const auto it = FindValue(key, name);
    if (it == key.values.end()) return false;
    key.values.erase(it);
    return true;
  });
}

}  // namespace platform
