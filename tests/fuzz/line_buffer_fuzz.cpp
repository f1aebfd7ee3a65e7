// The line buffer on any bytes: a signature file is loaded, its placeholders expanded
// by a fixed resolver and saved, two rounds in a row, and loaded once more. From the
// second round on the lines must be stable (what the second round saves loads as the
// lines it loaded), and a save must leave nothing but the signature file in its folder.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "signature/line_buffer.h"
#include "signature/placeholders.h"

namespace {

// Values of the kinds the directory gives: plain, empty, non-ASCII, with a TAB and
// trailing blanks, over two lines. Any other name gives a value made from the name.
std::string Resolve(const std::string& name) {
  static const std::map<std::string, std::string> values = {
      {"displayName", "Jane Doe"},
      {"mobile", ""},
      {"l", "Z\xC3\xBCrich \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"title", "Head of\tSales  "},
      {"streetAddress", "1 Example Street\r\nLondon\n"},
  };
  const auto found = values.find(name);
  return found != values.end() ? found->second : "<" + name + ">";
}

// Loads the file, expands every line as in a plain-text signature, saves it; returns the
// lines as loaded.
std::vector<std::u16string> Round(const ThrowawayFolder& folder, const std::filesystem::path& path) {
  LineBuffer buffer;
  buffer.LoadFromFile(path.string());
  std::vector<std::u16string> loaded;
  for (std::size_t i = 0; i < buffer.Count(); ++i) {
    loaded.push_back(buffer.Get(i));
    buffer.Store(i, signature::ExpandLine(buffer.Get(i), Resolve, signature::SignatureFormat::PlainText));
  }
  buffer.SaveToFile(path.string(), Unrepresentable::SaveAsUtf16);  // as a plain-text signature is saved
  std::size_t entries = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
    ++entries;
    Require(entry.path() == path, "a save leaves no other file beside the signature file");
  }
  Require(entries == 1, "a save leaves the signature file");
  return loaded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const ThrowawayFolder folder;
  const std::filesystem::path path = folder.path() / "acme.txt";
  WriteBytes(path, data, size);
  Round(folder, path);
  const std::vector<std::u16string> second = Round(folder, path);
  LineBuffer third;
  third.LoadFromFile(path.string());
  bool same = third.Count() == second.size();
  for (std::size_t i = 0; same && i < second.size(); ++i) same = third.Get(i) == second[i];
  Require(same, "the lines are stable from the second round on");
  return 0;
}
