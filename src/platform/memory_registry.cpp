#include "platform/memory_registry.h"

#include <algorithm>
#include <memory>
#include <memory_resource>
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
  return root == RegistryRoot::ClassesRoot ? "HKEY_CLASSES_ROOT" : "HKEY_CURRENT_USER";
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

// Memory for a tree's keys and the entries of their children: handed out in order from
// blocks of one size taken from the heap, and given back all at once with the pool, as
// none is ever freed alone (no key is deleted). The blocks are small, so that the heap
// keeps them for the next registry of a process rather than handing them, and the
// memory around them, back to the system to be faulted in anew (larger blocks made a
// process that reads store after store fault in some 500 KB of pages for each). Larger
// pieces (the bucket arrays of a key with thousands of children) are heap blocks of
// their own, given back when replaced.
class BlockPool final : public std::pmr::memory_resource {
 public:
  BlockPool() = default;
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;
  ~BlockPool() override {
    for (void* block : blocks_) ::operator delete(block);
  }

 private:
  static constexpr std::size_t kBlock = 4 * 1024;
  static constexpr std::size_t kLargest = kBlock / 8;  // larger pieces are blocks of their own

  static bool OwnBlock(std::size_t bytes, std::size_t alignment) {
    return bytes > kLargest || alignment > __STDCPP_DEFAULT_NEW_ALIGNMENT__;
  }

  void* do_allocate(std::size_t bytes, std::size_t alignment) override {
    if (OwnBlock(bytes, alignment)) return ::operator new(bytes, std::align_val_t(alignment));
    std::size_t start = (used_ + alignment - 1) / alignment * alignment;
    if (blocks_.empty() || start + bytes > kBlock) {
      void* block = ::operator new(kBlock);
      try {
        blocks_.push_back(block);
      } catch (...) {
        ::operator delete(block);
        throw;
      }
      start = 0;
    }
    used_ = start + bytes;
    return static_cast<char*>(blocks_.back()) + start;
  }

  void do_deallocate(void* piece, std::size_t bytes, std::size_t alignment) override {
    if (OwnBlock(bytes, alignment)) ::operator delete(piece, std::align_val_t(alignment));
  }

  bool do_is_equal(const std::pmr::memory_resource& other) const noexcept override { return this == &other; }

  std::vector<void*> blocks_;
  std::size_t used_ = 0;  // how much of the last block is handed out
};

// The keys below one key by name, letter case aside, so that finding a key costs the
// same however many keys lie beside it. Each name is a view into the child's own path
// (the name at its end), and the entries come from the tree's pool: a key costs no heap
// block of its own for its entry and no copy of its name.
struct Node;
using Children =
    std::pmr::unordered_map<std::string_view, Node*, text::AsciiFoldedHash, text::AsciiFoldedEqual>;

// One key: its values, and the keys below it.
struct Node {
  explicit Node(std::pmr::memory_resource* pool) : children(pool) {}

  RegKey key;         // the full path as first given ("HKEY_CURRENT_USER\Software\X"), the values
  Children children;  // by name as first given
  // The same keys in the order they came to be, as a list through the keys themselves
  // from the last made back to the first, so that making a key writes only to it and
  // to its parent.
  Node* lastChild = nullptr;
  Node* previousSibling = nullptr;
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

  // The keys below the root and the children's entries. A key never moves, so its path,
  // which its entry's name views, stays where it is. Declared first, so that it outlives
  // all that uses it.
  BlockPool pool;
  std::vector<Node*> nodes;  // every key below the root, destroyed with the tree
  Node root{&pool};
  std::vector<Node*> entries;  // the keys with an entry, in the order they got it
  bool changed = false;
  Node* lastParent = nullptr;  // where Put put its last key, and that key's path up to it
  std::string lastParentPath;
  Node* lastOpened = nullptr;  // the parent of the key Open looked for last, and its path
  std::string lastOpenedPath;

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
    Node& child = *std::pmr::polymorphic_allocator<Node>(&pool).new_object<Node>(&pool);
    nodes.push_back(&child);
    std::string& path = child.key.path;
    path.reserve(parent.key.path.size() + 1 + name.size());
    path.append(parent.key.path).append(1, '\\').append(name);
    parent.children.emplace(child.Name(), &child);
    child.previousSibling = parent.lastChild;
    parent.lastChild = &child;
    return &child;
  }
};

}  // namespace memory_tree

using memory_tree::DisplayName;
using memory_tree::Node;
using memory_tree::Tree;

struct MemoryRegistry::State {
  Tree classesRoot;
  Tree currentUser;

  State() {
    classesRoot.root.key.path = RootName(RegistryRoot::ClassesRoot);
    currentUser.root.key.path = RootName(RegistryRoot::CurrentUser);
  }

  Tree& Of(RegistryRoot root) { return root == RegistryRoot::ClassesRoot ? classesRoot : currentUser; }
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
    names.reserve(node_.children.size());
    for (const Node* child = node_.lastChild; child != nullptr; child = child->previousSibling)
      names.emplace_back(child->Name());
    std::reverse(names.begin(), names.end());
    const auto before = [](const std::string& a, const std::string& b) {
      return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(text::AsciiUpper(x)) <
               static_cast<unsigned char>(text::AsciiUpper(y));
      });
    };
    if (!std::is_sorted(names.begin(), names.end(), before)) std::sort(names.begin(), names.end(), before);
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
        if (value->hexType == 2) return RegistryValueType::Text;  // expandable text, which ReadString reads
        return value->hexType == 3 ? RegistryValueType::Binary : RegistryValueType::Other;
    }
    return RegistryValueType::Other;
  }

  std::string ReadString(const std::string& name) const override {
    const RegValue& value = Existing(name);
    if (value.kind == RegValueKind::Hex && value.hexType == 2) {  // expandable text, zero-terminated UTF-16LE
      return text::EncodeUtf8(text::DecodeUtf16LittleEndian(value.bytes), U'\uFFFD');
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
  // The keys below one parent are opened one after another (every account of a
  // profile), so a path whose part up to its last separator is the last parent found
  // costs one lookup.
  const std::size_t cut = path.rfind('\\');
  if (tree.lastOpened != nullptr && cut != std::string::npos && cut + 1 < path.size() &&
      cut == tree.lastOpenedPath.size() && path.compare(0, cut, tree.lastOpenedPath) == 0) {
    Node* node = tree.Child(*tree.lastOpened, std::string_view(path).substr(cut + 1), false);
    return node == nullptr ? nullptr : std::make_unique<MemoryKey>(state_, tree, *node);
  }
  const std::optional<std::vector<std::string>> names = KeyPathNames(path);
  if (!names) return nullptr;
  const bool plain = !names->empty() && path.back() != '\\';  // no separator at the end
  Node* node = &tree.root;
  for (std::size_t i = 0; i < names->size(); ++i) {
    if (plain && i + 1 == names->size()) {
      tree.lastOpened = node;
      tree.lastOpenedPath = path.substr(0, cut);
    }
    node = tree.Child(*node, (*names)[i], false);
    if (node == nullptr) return nullptr;
  }
  return std::make_unique<MemoryKey>(state_, tree, *node);
}

void MemoryRegistry::Save() {
  state_->classesRoot.changed = false;
  state_->currentUser.changed = false;
}

RegKey& MemoryRegistry::PutKey(RegistryRoot root, std::string_view path) {
  Tree& tree = state_->Of(root);
  // A store lists the keys of one parent one after another (the accounts of a
  // profile), so the parent of the last key put is found again without a walk: the
  // path up to its last separator is that parent's, as put before, and the rest is
  // one name, not empty.
  const std::size_t cut = path.rfind('\\');
  Node* node = nullptr;
  if (tree.lastParent != nullptr && cut != std::string_view::npos && cut + 1 < path.size() &&
      cut == tree.lastParentPath.size() && path.substr(0, cut) == tree.lastParentPath) {
    node = tree.Child(*tree.lastParent, path.substr(cut + 1), true);
  } else {
    const std::string rootName = RootName(root);
    const bool inRoot = path.size() >= rootName.size() &&
                        SameRegName(path.substr(0, rootName.size()), rootName) &&
                        (path.size() == rootName.size() || path[rootName.size()] == '\\');
    const std::optional<std::vector<std::string>> names =
        inRoot ? KeyPathNames(std::string(path.substr(rootName.size()))) : std::nullopt;
    if (!names || (path.size() > rootName.size() && names->empty())) {
      throw std::invalid_argument("the key " + std::string(path) + " does not lie in " + rootName);
    }
    const bool plain = !names->empty() && path.back() != '\\';  // no separator at the end
    node = &tree.root;
    for (std::size_t i = 0; i < names->size(); ++i) {
      if (plain && i + 1 == names->size()) {
        tree.lastParent = node;
        tree.lastParentPath = path.substr(0, cut);
      }
      node = tree.Child(*node, (*names)[i], true);
    }
  }
  tree.GiveEntry(*node);
  return node->key;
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
