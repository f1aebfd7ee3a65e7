// The defaults file on any bytes: whatever the file holds, a value read from it is at
// most 2047 characters and is text that stands in the file, read as UTF-8 (bytes that
// are none taken as U+FFFD after a byte-order mark), as the code page's text or, after
// a byte-order mark, as UTF-16.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/text.h"
#include "signature/defaults_file.h"
#include "text/utf16.h"
#include "text/utf8.h"

namespace {

// The names to ask for: a few fixed ones, and the text before "=" on the first lines
// of the input, so that the names the input defines are asked for too.
std::vector<std::string> NamesToAsk(std::string_view text) {
  std::vector<std::string> names = {"company", "telephoneNumber", "", "DefaultValues"};
  std::size_t start = 0;
  while (start < text.size() && names.size() < 24) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    std::string_view name = line.substr(0, line.find('='));
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\r'))
      name.remove_suffix(1);
    names.emplace_back(name);
    start = end + 1;
  }
  return names;
}

// The ways the file's bytes can be read as text, each as UTF-8.
std::vector<std::string> Readings(const std::string& bytes) {
  std::vector<std::string> readings = {bytes, text::EncodeUtf8(platform::DecodeAnsi(bytes), 0xFFFD)};
  if (bytes.size() >= 3)
    readings.push_back(text::EncodeUtf8(text::DecodeUtf8Lenient(bytes.substr(3)), 0xFFFD));
  if (bytes.size() >= 2) {
    std::string swapped = bytes.substr(2);
    for (std::size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
    readings.push_back(text::EncodeUtf8(text::DecodeUtf16LittleEndian(bytes.substr(2)), 0xFFFD));
    readings.push_back(text::EncodeUtf8(text::DecodeUtf16LittleEndian(swapped), 0xFFFD));
  }
  return readings;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const ThrowawayFolder folder;
  const std::filesystem::path path = folder.path() / "Pennrove.ini";
  WriteBytes(path, data, size);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const TDefaultsFile defaults(path.string());
  const std::vector<std::string> readings = Readings(std::string(text));
  for (const std::string& name : NamesToAsk(text)) {
    const std::string value = defaults.Read(name);
    Require(text::DecodeUtf8Lenient(value).size() <= 2047, "a value is at most 2047 characters");
    Require(std::any_of(readings.begin(), readings.end(),
                        [&](const std::string& reading) { return reading.find(value) != std::string::npos; }),
            "a value is text that stands in the file");
  }
  return 0;
}
