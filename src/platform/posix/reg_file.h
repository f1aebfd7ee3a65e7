// The text form of a Windows registry export, which the POSIX build uses as its
// registry store: one file per root key. A file is read whole into a RegFile and
// written back whole, so every key and value the program does not touch keeps its
// meaning (its type and data); comments and layout are not kept.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/memory_registry.h"

namespace platform {

struct RegFile {
  std::string header = "Windows Registry Editor Version 5.00";
  std::vector<RegKey> keys;

  bool operator==(const RegFile&) const = default;
};

// Reads the text of a store whose keys all lie below `rootName`, each named without an
// empty key name ("A\\B" and "A\" are refused). A key named twice is one key; a value
// named twice in a key keeps its last data. Throws std::runtime_error "Malformed
// registry file <fileName>, line <n>: <what is wrong>" for anything it does not
// understand.
RegFile ParseRegFile(const std::string& content, const std::string& rootName, const std::string& fileName);

// Where ReadRegFile puts what it reads: called with the path of each key line as it
// comes (a part of the text), it returns the key that takes the values that follow.
// A key named again is named to it again.
using KeySink = std::function<RegKey&(std::string_view path)>;

// Reads the text as ParseRegFile does, the same failures included, handing each key to
// `keyNamed` and setting its values in the key that returns (a value named twice keeps
// its last data); returns the header. Keys handed on before a failure stay handed on.
std::string ReadRegFile(std::string_view content, const std::string& rootName, const std::string& fileName,
                        const KeySink& keyNamed);

// Where WriteRegFile puts the text, a piece at a time, in order.
using TextSink = std::function<void(std::string_view piece)>;

// The text of a store, in the layout regedit writes (long hex data wrapped with "\"),
// handed to `write` in pieces whose lengths say nothing of its layout.
void WriteRegFile(const std::string& header, const std::vector<const RegKey*>& keys, const TextSink& write);

// The same text whole.
std::string FormatRegFile(const RegFile& file);
std::string FormatRegFile(const std::string& header, const std::vector<const RegKey*>& keys);

}  // namespace platform
