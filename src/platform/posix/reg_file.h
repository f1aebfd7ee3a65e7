// The text form of a Windows registry export, which the POSIX build uses as its
// registry store: one file per root key. A file is read whole into a RegFile and
// written back whole, so every key and value the program does not touch keeps its
// meaning (its type and data); comments and layout are not kept.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class RegValueKind { Text, Dword, Hex };

struct RegValue {
  std::string name;  // "" is the default value ("@")
  RegValueKind kind = RegValueKind::Text;
  std::string text;           // Text: the unescaped text
  std::uint32_t number = 0;   // Dword
  std::uint32_t hexType = 3;  // Hex: the registry type, 3 (binary) written as "hex:"
  std::string bytes;          // Hex: the data

  bool operator==(const RegValue&) const = default;
};

struct RegKey {
  std::string path;  // as written between the brackets, the root's name first
  std::vector<RegValue> values;

  bool operator==(const RegKey&) const = default;
};

struct RegFile {
  std::string header = "Windows Registry Editor Version 5.00";
  std::vector<RegKey> keys;

  bool operator==(const RegFile&) const = default;
};

// Reads the text of a store whose keys all lie below `rootName`. A key named twice is
// one key; a value named twice in a key keeps its last data. Throws std::runtime_error
// "Malformed registry file <fileName>, line <n>: <what is wrong>" for anything it does not understand.
RegFile ParseRegFile(const std::string& content, const std::string& rootName, const std::string& fileName);

// The text of a store, in the layout regedit writes (long hex data wrapped with "\").
std::string FormatRegFile(const RegFile& file);

// Whether two key paths or value names are equal without regard to letter case.
bool SameRegName(const std::string& a, const std::string& b);

}  // namespace platform
