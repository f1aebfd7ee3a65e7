// Values to put in a MemoryRegistry, and what such a registry holds as one line per
// key and value, for the tests of the mail-client logic on every build.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/memory_registry.h"

namespace seed {

// "acme" as a signature name value holds it (UTF-16LE with its terminating NUL), and
// as the hex bytes of a .reg file.
inline const std::string kAcme("a\0c\0m\0e\0\0\0", 10);
inline const std::string kAcmeHex = "61,00,63,00,6d,00,65,00,00,00";

inline platform::RegValue Text(std::string name, std::string text) {
  platform::RegValue value;
  value.name = std::move(name);
  value.text = std::move(text);
  return value;
}

inline platform::RegValue Dword(std::string name, std::uint32_t number) {
  platform::RegValue value;
  value.name = std::move(name);
  value.kind = platform::RegValueKind::Dword;
  value.number = number;
  return value;
}

// Data of any registry type: 3 is binary, 7 a list of texts, ...
inline platform::RegValue Data(std::string name, std::string bytes, std::uint32_t type = 3) {
  platform::RegValue value;
  value.name = std::move(name);
  value.kind = platform::RegValueKind::Hex;
  value.hexType = type;
  value.bytes = std::move(bytes);
  return value;
}

// "text:acme", "dword:5", "binary:61,00", "hex(7):61,00": a value's type and data.
inline std::string Describe(const platform::RegValue& value) {
  switch (value.kind) {
    case platform::RegValueKind::Text:
      return "text:" + value.text;
    case platform::RegValueKind::Dword:
      return "dword:" + std::to_string(value.number);
    case platform::RegValueKind::Hex:
      break;
  }
  std::string hex = value.hexType == 3 ? "binary:" : "hex(" + std::to_string(value.hexType) + "):";
  char digits[4];
  for (const unsigned char b : value.bytes) {
    std::snprintf(digits, sizeof digits, "%02x,", b);
    hex += digits;
  }
  if (hex.back() == ',') hex.pop_back();
  return hex;
}

// Every key ("<path>" -> "exists") and value ("<path>|<name>" -> Describe) of a root,
// each path without its first `cut` characters.
inline std::map<std::string, std::string> Flatten(const platform::MemoryRegistry& registry,
                                                  platform::RegistryRoot root, std::size_t cut = 0) {
  std::map<std::string, std::string> all;
  for (const platform::RegKey* key : registry.Keys(root)) {
    const std::string path = key->path.substr(cut);
    all[path] = "exists";
    for (const platform::RegValue& value : key->values) all[path + "|" + value.name] = Describe(value);
  }
  return all;
}

// What changed from one flattened registry to the other: one "what: before -> after"
// line each ("-" for missing), in order of the names.
inline std::vector<std::string> Changes(const std::map<std::string, std::string>& before,
                                        const std::map<std::string, std::string>& after) {
  std::map<std::string, std::pair<std::string, std::string>> differences;
  for (const auto& [name, value] : before)
    differences[name] = {value, after.count(name) ? after.at(name) : "-"};
  for (const auto& [name, value] : after) {
    if (!before.count(name)) differences[name] = {"-", value};
  }
  std::vector<std::string> lines;
  for (const auto& [name, values] : differences) {
    if (values.first != values.second) lines.push_back(name + ": " + values.first + " -> " + values.second);
  }
  return lines;
}

}  // namespace seed
