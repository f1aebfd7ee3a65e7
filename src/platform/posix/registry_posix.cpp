// The registry store of the POSIX build: one registry-export text file per root key in
// <application data>/pennrove/registry/. A run reads each file once, when a key of its
// root is first opened, into a registry held in memory, works on that, and Save
// replaces each file whose keys changed in one atomic step, so whatever else the file
// holds keeps its meaning and a reader sees the old store or the new, never a part.
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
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

// Makes the memory that reading a large store takes (its text, then its keys and values:
// about a dozen times the file) present in one step, in huge pages where the system
// gives them on request: each fresh page costs a fault on its first write, and a store
// of many keys took thousands. The allocator is told to keep blocks this large in its
// heap, and freed memory with the process, so that the block freed here serves them.
void ReadyMemoryForStore(std::size_t fileSize) {
  if (fileSize < 1024 * 1024) return;
  const std::size_t bytes = std::min<std::size_t>(fileSize * 12, 256 * 1024 * 1024);
  if (mallopt(M_MMAP_THRESHOLD, static_cast<int>(2 * bytes)) == 0 ||
      mallopt(M_TRIM_THRESHOLD, static_cast<int>(4 * bytes)) == 0)
    return;  // the block would be a mapping of its own, gone when freed
  void* block = std::malloc(bytes);
  if (block == nullptr) return;
  const std::size_t page = 4096;
  const auto start = (reinterpret_cast<std::uintptr_t>(block) + page - 1) / page * page;
  const auto end = (reinterpret_cast<std::uintptr_t>(block) + bytes) / page * page;
  madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE);
  madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE);
  std::free(block);
}

// The whole file, or nothing when it does not exist. A registry folder that is no
// folder (a file stands in its place) is a failure, not a missing store: the run
// would otherwise go on as if the mail client were not there.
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
