// The registry store on any bytes. What reads as a store must write out as text that
// reads back as the same store and writes out unchanged; writing one value through a
// registry key and deleting it again, then saving, leaves every other value as it was;
// and a text with line breaks, saved, reads back.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "fuzz_support.h"
#include "platform/posix/reg_file.h"
#include "platform/registry.h"
#include "text/ascii.h"

namespace {

using platform::RegFile;

constexpr const char* kRoot = "HKEY_CURRENT_USER";

// Every value of the store by its key and name (letter case folded, as the store
// compares them).
std::map<std::pair<std::string, std::string>, platform::RegValue> Values(const RegFile& file) {
  std::map<std::pair<std::string, std::string>, platform::RegValue> values;
  for (const platform::RegKey& key : file.keys) {
    for (const platform::RegValue& value : key.values)
      values[{text::AsciiLowerCase(key.path), text::AsciiLowerCase(value.name)}] = value;
  }
  return values;
}

RegFile Parse(const std::string& text) { return platform::ParseRegFile(text, kRoot, "fuzz.reg"); }

// The path by which a registry opens the key `path` of the store: its names below
// the root, none of them empty (the store holds no other).
std::string RegistryPath(const std::string& path) { return path.substr(std::string(kRoot).size()); }

// Writes a value into key number `which` of the store and deletes it again: a new
// value, or (`replace`) the key's first one. Returns the store file as it is then.
std::string WriteAndDelete(const ThrowawayFolder& home, const std::string& text, const RegFile& parsed,
                           std::size_t which, bool replace, bool binary,
                           std::pair<std::string, std::string>& probe) {
  const std::filesystem::path store = home.path() / "pennrove" / "registry" / (std::string(kRoot) + ".reg");
  std::filesystem::create_directories(store.parent_path());
  WriteBytes(store, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());

  const platform::RegKey& key = parsed.keys[which];
  const std::string relative = RegistryPath(key.path);
  const std::string name =
      replace && !key.values.empty() ? key.values.front().name : "Fuzz \"probe\" \\ value";
  probe = {text::AsciiLowerCase(key.path), text::AsciiLowerCase(name)};

  const std::unique_ptr<platform::Registry> registry = platform::OpenUserRegistry();
  const std::unique_ptr<platform::RegistryKey> open =
      registry->Open(platform::RegistryRoot::CurrentUser, relative);
  Require(open != nullptr, "every key of the store can be opened");
  Require(platform::SameRegName(open->Name(), key.path), "the key opened is the key named, not one above it");
  if (binary) {
    open->WriteBinary(name, std::string("\x00\xff\x7f,\\\"", 6));
  } else {
    open->WriteString(name, "C:\\Program Files\\\"x\" ; [y]");
  }
  Require(open->DeleteValue(name), "a value just written can be deleted");
  registry->Save();
  return ReadBytes(store);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const ThrowawayFolder home;
  static const bool homeSet = setenv("XDG_DATA_HOME", home.path().c_str(), 1) == 0;
  Require(homeSet, "the registry store can be pointed at a throwaway folder");

  const std::string text(reinterpret_cast<const char*>(data), size);
  RegFile parsed;
  try {
    parsed = Parse(text);
  } catch (const std::runtime_error&) {
    return 0;  // malformed: refusing it is the right answer
  }
  const std::string written = platform::FormatRegFile(parsed);
  RegFile again;
  try {
    again = Parse(written);
  } catch (const std::runtime_error& error) {
    std::fprintf(stderr, "%s\n", error.what());
    Require(false, "the written store reads back");
  }
  Require(again == parsed, "the written store reads back equal");
  Require(platform::FormatRegFile(again) == written, "the written store writes out unchanged");

  if (parsed.keys.empty()) return 0;
  const std::uint8_t choice = data[size - 1];
  std::pair<std::string, std::string> probe;
  const std::string after =
      WriteAndDelete(home, text, parsed, choice % parsed.keys.size(), choice & 0x40, choice & 0x80, probe);
  auto expected = Values(parsed);
  expected.erase(probe);
  const auto actual = Values(Parse(after));
  Require(actual == expected, "a write then delete of one value leaves every other value as it was");

  // Text with line breaks, saved into any key of any store, reads back as it was.
  const std::string lines = "line one\r\nline two\nthree\r";
  const std::string relative = RegistryPath(parsed.keys[choice % parsed.keys.size()].path);
  {
    const std::unique_ptr<platform::Registry> registry = platform::OpenUserRegistry();
    registry->Open(platform::RegistryRoot::CurrentUser, relative)->WriteString("Fuzz lines", lines);
    registry->Save();
  }
  const std::unique_ptr<platform::RegistryKey> reopened =
      platform::OpenUserRegistry()->Open(platform::RegistryRoot::CurrentUser, relative);
  Require(reopened != nullptr && reopened->ReadString("Fuzz lines") == lines,
          "text with line breaks reads back from the saved store");
  return 0;
}
