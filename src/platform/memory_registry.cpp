#include "platform/memory_registry.h"

#include <algorithm>
#include <memory>
#include <memory_resource>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "text/ascii.h"
#include "text/utf16.h"
#include "text/utf8.h"

namespace platform {

// A name is mostly looked for in the letter case it was stored in (a run reads and writes
// the values it names itself), so a plain comparison, the cheapest, comes first.
bool SameRegName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && (a == b || text::AsciiEqualIgnoringCase(a, b));
}

const char* RootName(RegistryRoot root) {
  switch (root) {
    case RegistryRoot::ClassesRoot:
      return "HKEY_CLASSES_ROOT";
    case RegistryRoot::LocalMachine:
      return "HKEY_LOCAL_MACHINE";
    case RegistryRoot::CurrentUser:
      break;
  }
  return "HKEY_CURRENT_USER";
}

std::optional<std::vector<std::string>> KeyPathNames(const std::string& path) {
  std::string_view rest = path;
  if (rest.starts_with('\\')) rest.remove_prefix(1);
  if (rest.empty()) return std::vector<std::string>{};
  if (rest.ends_with('\\')) rest.remove_suffix(1);
  std::vector<std::string> names;
  for (;;) {
    const auto cut = rest.find('\\');
    names.emplace_back(rest.substr(0, cut));
    if (names.back().empty()) return std::nullopt;
    if (cut == std::string_view::npos) return names;
    rest.remove_prefix(cut + 1);
  }
}

// The tree of keys. A named namespace, as MemoryRegistry::State holds its types.
namespace memory_tree {

std::string DisplayName(const std::string& name) { return name.empty() ? "(default)" : "\"" + name + "\""; }

// The keys below one key by name, letter case aside, so that finding a key costs the
// same however many keys lie beside it. Each name views the end of the child's own
// path, which stays where it is as long as the child.
struct Node;
using Children =
    std::pmr::unordered_map<std::string_view, Node*, text::AsciiFoldedHash, text::AsciiFoldedEqual>;

// One key: its values, and the keys below it.
struct Node {
  explicit Node(std::pmr::memory_resource* arena) : children(arena), order(arena) {}

  RegKey key;                     // the full path as first given ("HKEY_CURRENT_USER\Software\X"), the values
  Children children;              // by name as first given
  std::pmr::vector<Node*> order;  // the same keys in the order they came to be
  bool hasEntry = false;

  // The key's own name, as first given: the end of its path.
  std::string_view Name() const { return std::string_view(key.path).substr(key.path.rfind('\\') + 1); }

  RegValue* Find(std::string_view name) {
    const auto it = std::find_if(key.values.begin(), key.values.end(),
                                 [&](const RegValue& v) { return SameRegName(v.name, name); });
    return it == key.values.end() ? nullptr : &*it;
  }
};

struct Tree {
  Tree() = default;
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;
  ~Tree() {
    for (Node* node : nodes) std::destroy_at(node);
  }

  // No key is ever deleted alone, so the keys and their children's entries come from
  // one arena, given back with the tree. Declared first, so that it outlives them.
  std::pmr::monotonic_buffer_resource arena;
  std::vector<Node*> nodes;  // every key below the root, destroyed with the tree
  Node root{&arena};
  std::vector<Node*> entries;  // the keys with an entry, in the order they got it
  bool changed = false;
  // The parent of the key walked to last, and its path: a store lists, and a run opens,
  // the keys below one parent one after another (the accounts of a profile), so a key
  // beside the last costs one lookup instead of a walk from the root.
  Node* lastParent = nullptr;
  std::string lastParentPath;

  void GiveEntry(Node& node) {
    if (node.hasEntry) return;
    node.hasEntry = true;
    entries.push_back(&node);
  }

  // The key below `parent` named `name`; with `create`, made when missing.
  Node* Child(Node& parent, std::string_view name, bool create) {
    const auto it = parent.children.find(name);
    if (it != parent.children.end()) return it->second;
    if (!create) return nullptr;
    Node* made = std::pmr::polymorphic_allocator<Node>(&arena).new_object<Node>(&arena);
    nodes.push_back(made);
    made->key.path.reserve(parent.key.path.size() + 1 + name.size());
    made->key.path.append(parent.key.path).append(1, '\\').append(name);
    parent.children.emplace(made->Name(), made);
    parent.order.push_back(made);
    return made;
  }

  // The key at `path` below the root (names joined by backslashes, none empty; "" is
  // the root). With `create`, it is made when missing, with the keys above it; without,
  // a missing key is nothing.
  Node* Walk(std::string_view path, bool create) {
    if (path.empty()) return &root;
    const std::size_t cut = path.rfind('\\');
    const std::string_view parentPath =
        cut == std::string_view::npos ? std::string_view() : path.substr(0, cut);
    if (lastParent == nullptr || parentPath != lastParentPath) {
      Node* parent = &root;
      for (std::string_view rest = parentPath; parent != nullptr && !rest.empty();) {
        const std::size_t end = std::min(rest.find('\\'), rest.size());
        parent = Child(*parent, rest.substr(0, end), create);
        rest.remove_prefix(std::min(end + 1, rest.size()));
      }
      if (parent == nullptr) return nullptr;
      lastParent = parent;
      lastParentPath = parentPath;
    }
    return Child(*lastParent, path.substr(cut + 1), create);
  }
};

// `path` as Walk takes it: without one backslash at its start and one at its end;
// nothing when a name along it is empty (as KeyPathNames tells).
std::optional<std::string_view> WalkablePath(std::string_view path) {
  if (path.starts_with('\\')) path.remove_prefix(1);
  if (path.empty()) return path;
  if (path.ends_with('\\')) path.remove_suffix(1);
  if (path.empty() || path.front() == '\\' || path.back() == '\\' ||
      path.find("\\\\") != std::string_view::npos)
    return std::nullopt;
  return path;
}

}  // namespace memory_tree

using memory_tree::DisplayName;
using memory_tree::Node;
using memory_tree::Tree;
using memory_tree::WalkablePath;

struct MemoryRegistry::State {
  Tree classesRoot;
  Tree currentUser;
  Tree localMachine;

  State() {
    classesRoot.root.key.path = RootName(RegistryRoot::ClassesRoot);
    currentUser.root.key.path = RootName(RegistryRoot::CurrentUser);
    localMachine.root.key.path = RootName(RegistryRoot::LocalMachine);
  }

  Tree& Of(RegistryRoot root) {
    return root == RegistryRoot::ClassesRoot    ? classesRoot
           : root == RegistryRoot::LocalMachine ? localMachine
                                                : currentUser;
  }
};

namespace {

class MemoryKey final : public RegistryKey {
 public:
  MemoryKey(std::shared_ptr<void> owner, Tree& tree, Node& node)
      : owner_(std::move(owner)), tree_(tree), node_(node) {}

  std::string Name() const override { return node_.key.path; }

  // Sorted as Windows lists a key's subkeys, by their names with the letters a to z
  // upper-cased, so that a profile's accounts come in the order they would there. A
  // store lists them so, and the keys come in the order they were read (or made), so
  // mostly they need no sorting.
  std::vector<std::string> SubKeyNames() const override {
    std::vector<std::string> names;
    names.reserve(node_.order.size());
    for (const Node* child : node_.order) names.emplace_back(child->Name());
    const auto before = [](const std::string& a, const std::string& b) {
      return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(text::AsciiUpper(x)) <
               static_cast<unsigned char>(text::AsciiUpper(y));
      });
    };
    if (!std::is_sorted(names.begin(), names.end(), before)) std::sort(names.begin(), names.end(), before);
    return names;
  }

  std::vector<std::string> ValueNames() const override {
    std::vector<std::string> names;
    for (const RegValue& value : node_.key.values) names.push_back(value.name);
    return names;
  }

  RegistryValueType ValueType(const std::string& name) const override {
    const RegValue* value = node_.Find(name);
    if (value == nullptr) return RegistryValueType::None;
    switch (value->kind) {
      case RegValueKind::Text:
        return RegistryValueType::Text;
      case RegValueKind::Dword:
        return RegistryValueType::Integer;
      case RegValueKind::Hex:
        // REG_SZ and expandable text given as bytes, which ReadString reads.
        if (value->hexType == 1 || value->hexType == 2) return RegistryValueType::Text;
        return value->hexType == 3 ? RegistryValueType::Binary : RegistryValueType::Other;
    }
    return RegistryValueType::Other;
  }

  std::string ReadString(const std::string& name) const override {
    const RegValue& value = Existing(name);
    if (value.kind == RegValueKind::Hex && (value.hexType == 1 || value.hexType == 2)) {
      std::u16string units = text::DecodeUtf16LittleEndian(value.bytes);  // zero-terminated UTF-16LE
      while (!units.empty() && units.back() == u'\0') units.pop_back();
      return text::EncodeUtf8(units, U'\uFFFD');
    }
    if (value.kind != RegValueKind::Text) WrongType(name, "text");
    return value.text;
  }

  std::int32_t ReadInteger(const std::string& name) const override {
    const RegValue& value = Existing(name);
    if (value.kind != RegValueKind::Dword) WrongType(name, "a 32-bit integer");
    return static_cast<std::int32_t>(value.number);
  }

  std::string ReadBinary(const std::string& name) const override {
    const RegValue& value = Existing(name);
    if (value.kind != RegValueKind::Hex || value.hexType != 3) WrongType(name, "binary");
    return value.bytes;
  }

  void WriteBinary(const std::string& name, const std::string& bytes) override {
    RegValue& value = Write(name, RegValueKind::Hex);
    value.hexType = 3;
    value.bytes = bytes;
  }

  void WriteString(const std::string& name, const std::string& text) override {
    Write(name, RegValueKind::Text).text = text;
  }

  void WriteInteger(const std::string& name, std::int32_t number) override {
    Write(name, RegValueKind::Dword).number = static_cast<std::uint32_t>(number);
  }

  bool DeleteValue(const std::string& name) override {
    const auto it = std::find_if(node_.key.values.begin(), node_.key.values.end(),
                                 [&](const RegValue& v) { return SameRegName(v.name, name); });
    if (it == node_.key.values.end()) return false;
    node_.key.values.erase(it);
    tree_.changed = true;
    return true;
  }

  std::unique_ptr<RegistryKey> CreateSubKey(const std::string& name) override {
    if (name.empty() || name.find('\\') != std::string::npos) {
      throw std::runtime_error("Cannot create the registry key " + node_.key.path + "\\" + name +
                               ": a key name is neither empty nor holds a backslash");
    }
    Node& child = *tree_.Child(node_, name, true);
    if (!child.hasEntry) {
      tree_.GiveEntry(child);
      tree_.changed = true;
    }
    return std::make_unique<MemoryKey>(owner_, tree_, child);
  }

 private:
  const RegValue& Existing(const std::string& name) const {
    const RegValue* value = node_.Find(name);
    if (value == nullptr) {
      throw std::runtime_error("Registry value " + DisplayName(name) + " does not exist in " +
                               node_.key.path);
    }
    return *value;
  }

  [[noreturn]] void WrongType(const std::string& name, const char* wanted) const {
    throw std::runtime_error("Registry value " + DisplayName(name) + " in " + node_.key.path + " is not " +
                             wanted);
  }

  // The value `name` of the key, of the kind `kind`, for the caller to give its data:
  // the one there, renamed as written and its data cleared (a write replaces a value
  // whatever its type), or a new one in place, without a value built first and then
  // moved in.
  RegValue& Write(const std::string& name, RegValueKind kind) {
    RegValue* value = node_.Find(name);
    if (value != nullptr) {
      value->text.clear();
      value->number = 0;
      value->hexType = 3;
      value->bytes.clear();
    } else {
      value = &node_.key.values.emplace_back();
    }
    value->name = name;
    value->kind = kind;
    tree_.GiveEntry(node_);
    tree_.changed = true;
    return *value;
  }

  std::shared_ptr<void> owner_;  // keeps the tree alive as long as the key
  Tree& tree_;
  Node& node_;
};

}  // namespace

MemoryRegistry::MemoryRegistry() : state_(std::make_shared<State>()) {}
MemoryRegistry::~MemoryRegistry() = default;

std::unique_ptr<RegistryKey> MemoryRegistry::Open(RegistryRoot root, const std::string& path) {
  Tree& tree = state_->Of(root);
  const std::optional<std::string_view> walkable = WalkablePath(path);
  Node* node = walkable ? tree.Walk(*walkable, false) : nullptr;
  return node == nullptr ? nullptr : std::make_unique<MemoryKey>(state_, tree, *node);
}

void MemoryRegistry::Save() {
  state_->classesRoot.changed = false;
  state_->currentUser.changed = false;
  state_->localMachine.changed = false;
}

RegKey& MemoryRegistry::PutKey(RegistryRoot root, std::string_view path) {
  Tree& tree = state_->Of(root);
  const std::string_view rootName = RootName(root);
  const bool inRoot = path.size() >= rootName.size() &&
                      SameRegName(path.substr(0, rootName.size()), rootName) &&
                      (path.size() == rootName.size() || path[rootName.size()] == '\\');
  const std::optional<std::string_view> walkable =
      inRoot ? WalkablePath(path.substr(rootName.size())) : std::nullopt;
  if (!walkable || (path.size() > rootName.size() && walkable->empty())) {
    throw std::invalid_argument("the key " + std::string(path) + " does not lie in " + std::string(rootName));
  }
  Node& node = *tree.Walk(*walkable, true);
  tree.GiveEntry(node);
  return node.key;
}

void MemoryRegistry::Put(RegistryRoot root, RegKey key) {
  RegKey& entry = PutKey(root, key.path);
  for (RegValue& value : key.values) {
    const auto existing = std::find_if(entry.values.begin(), entry.values.end(),
                                       [&](const RegValue& v) { return SameRegName(v.name, value.name); });
    if (existing != entry.values.end()) {
      *existing = std::move(value);
    } else {
      entry.values.push_back(std::move(value));
    }
  }
}

std::vector<const RegKey*> MemoryRegistry::Keys(RegistryRoot root) const {
  std::vector<const RegKey*> keys;
  const Tree& tree = state_->Of(root);
  keys.reserve(tree.entries.size());
  for (const Node* node : tree.entries) keys.push_back(&node->key);
  return keys;
}

bool MemoryRegistry::Changed(RegistryRoot root) const { return state_->Of(root).changed; }

}  // namespace platform
