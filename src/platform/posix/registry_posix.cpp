// The registry store of the POSIX build: one registry-export text file per root key in
// <application data>/pennrove/registry/. A run reads each file once, when a key of its
// root is first opened, into a registry held in memory, works on that, and Save
// replaces each file whose keys changed in one atomic step, so whatever else the file
// holds keeps its meaning and a reader sees the old store or the new, never a part.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

#include "platform/known_folders.h"
#include "platform/leftovers.h"
#include "platform/memory_registry.h"
#include "platform/posix/memory_posix.h"
#include "platform/posix/owned_posix.h"
#include "platform/posix/reg_file.h"
#include "platform/registry.h"
#include "platform/replacement_file.h"

namespace platform {

namespace {

[[noreturn]] void FailWith(const std::string& what, const std::string& path) {
  throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

std::string StoreFolder() {
  const std::string data = ApplicationDataFolder();
  if (data.empty())
    throw std::runtime_error("Cannot find the registry store: neither XDG_DATA_HOME nor HOME is set");
  return data + "/pennrove/registry/";
}

// Readies the memory that reading a large store into the working registry takes (about
// a dozen times the file's size: its text, then the keys and values read from it and
// what a run plans and writes): taken from the system in one step and handed back to
// the allocator, which keeps it for all of that instead of asking for it a page, and
// one fault, at a time. On a virtual machine a fault costs microseconds, so for a
// store of ten thousand mail accounts those faults were a third of the run. The block
// is asked for in huge pages where the system gives them on request (transparent huge
// pages in "madvise" mode): on such a virtual machine the run still stalled on its
// first write to each small page made present, and a huge page stands for 512 of
// them. Small stores need none of it.
void ReadyMemoryForStore(std::size_t fileSize) {
  constexpr std::size_t kLargeStore = 1024 * 1024;
  constexpr std::size_t kPerFileByte = 12;
  constexpr std::size_t kMost = 256 * 1024 * 1024;
  if (fileSize >= kLargeStore) ReadyHeap(std::min(fileSize * kPerFileByte, kMost), true);
}

// The whole file, or nothing when it does not exist. A registry folder that is no
// folder (a file stands in its place) is a failure, not a missing store: the run
// would otherwise go on as if the mail client were not there. A large file is read into
// the memory readied for the store, which the keys and values take over once it is freed.
std::optional<std::string> ReadWholeFile(const std::string& path) {
  FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) {
    if (errno == ENOENT) return std::nullopt;
    FailWith("Cannot read the registry file", path);
  }
  struct stat info {};
  const bool sized = fstat(file.get(), &info) == 0 && info.st_size > 0;
  if (sized) ReadyMemoryForStore(static_cast<std::size_t>(info.st_size));
  std::string content(sized ? static_cast<std::size_t>(info.st_size) + 1 : 65536, '\0');
  std::size_t size = 0;
  for (;;) {
    if (size == content.size()) content.resize(content.size() * 2);
    const ssize_t count = read(file.get(), content.data() + size, content.size() - size);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) FailWith("Cannot read the registry file", path);
    if (count == 0) break;
    size += static_cast<std::size_t>(count);
  }
  content.resize(size);
  return content;
}

// Replaces the file with the text `write` gives, so that a reader sees either the old
// or the new file, never a part of one. The file keeps its permissions. The registry
// folder is made when missing, as the user's root key always exists on Windows.
void ReplaceFile(const std::string& path, const std::function<void(const TextSink&)>& write) {
  std::error_code ignored;  // a folder that cannot be made fails the write below
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
  try {
    ReplacementFile file(path);
    write([&file](std::string_view piece) { file.Write(piece); });
    file.Commit();
  } catch (const std::runtime_error& failure) {
    throw std::runtime_error("Cannot write the registry file " + path + ": " + failure.what());
  }
}

class StoreRegistry final : public Registry {
 public:
  std::unique_ptr<RegistryKey> Open(RegistryRoot root, const std::string& path) override {
    Load(root);
    return memory_.Open(root, path);
  }

  void Save() override {
    for (const auto& [root, store] : stores_) {
      if (!memory_.Changed(root)) continue;
      const std::vector<const RegKey*> keys = memory_.Keys(root);
      const std::string& header = store.header;
      ReplaceFile(store.file, [&](const TextSink& write) { WriteRegFile(header, keys, write); });
    }
    memory_.Save();
  }

 private:
  struct Store {
    std::string file;
    std::string header = RegFile{}.header;
  };

  // Reads the root's file into memory the first time a key of it is opened, after
  // clearing away the temporary files that ended runs left in the folder.
  void Load(RegistryRoot root) {
    if (stores_.count(root)) return;
    const std::string folder = StoreFolder();
    const std::string file = folder + RootName(root) + ".reg";
    if (stores_.empty()) {
      for (const Leftover& leftover : FindLeftovers(folder)) {
        try {
          if (leftover.kind == "tmp") RemoveLeftover(leftover);
        } catch (const std::runtime_error&) {
          // A temporary file that stays is never read as the store; a later run
          // tries again.
        }
      }
    }
    Store store{file};
    if (const std::optional<std::string> text = ReadWholeFile(file)) {
      // Straight into the working registry, which keeps a key named twice as one.
      store.header = ReadRegFile(*text, RootName(root), file, [&](std::string_view path) -> RegKey& {
        return memory_.PutKey(root, path);
      });
    }
    stores_.emplace(root, std::move(store));
  }

  MemoryRegistry memory_;
  std::map<RegistryRoot, Store> stores_;  // the roots read so far
};

}  // namespace

std::unique_ptr<Registry> OpenUserRegistry() { return std::make_unique<StoreRegistry>(); }

}  // namespace platform
