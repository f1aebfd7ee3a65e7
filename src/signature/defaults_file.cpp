// The defaults file is read and parsed once per run, when the main object makes it:
// a template may hold tens of thousands of placeholders, and each one that neither a
// switch nor the directory settles asks it for a value.
#include "signature/defaults_file.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>

#include "platform/file_system.h"
#include "platform/text.h"
#include "text/ascii.h"
#include "text/trim.h"
#include "text/utf16.h"
#include "text/utf8.h"

namespace {

// GetPrivateProfileStringW fills a 2048-unit buffer, its last unit being the NUL.
constexpr std::size_t kMaxValueLength = 2047;

constexpr std::u16string_view kSection = u"DefaultValues";

// The key of a name: its UTF-8 form with the ASCII letters lower-cased.
std::string KeyOf(std::u16string_view name) {
  return text::AsciiLowerCase(text::EncodeUtf8(std::u16string(name), 0xFFFD));
}

// The file's bytes as text, by the rule that TDefaultsFile's constructor describes.
std::u16string Decode(const std::string& bytes) {
  if (bytes.starts_with("\xFF\xFE")) return text::DecodeUtf16LittleEndian(bytes.substr(2));
  if (bytes.starts_with("\xFE\xFF")) {
    std::string swapped = bytes.substr(2);
    for (std::size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
    return text::DecodeUtf16LittleEndian(swapped);
  }
  if (bytes.starts_with("\xEF\xBB\xBF")) return text::DecodeUtf8Lenient(bytes.substr(3));
  if (std::optional<std::u16string> text = text::DecodeUtf8(bytes)) return std::move(*text);
  return platform::DecodeAnsi(bytes);
}

}  // namespace

std::u16string_view TrimProfileBlanks(std::u16string_view text) { return text::Trim(text, u" \t\r\n\v\f"); }

std::u16string_view UnquotedProfileValue(std::u16string_view value) {
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
      value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// A folder, a device or a pipe in the file's place would read forever or fail with
// the library's words; a file of megabytes is no settings file.
std::optional<std::u16string> ReadProfileText(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(platform::FileSystemPath(path), error);
  if (status.type() == std::filesystem::file_type::not_found) return std::nullopt;
  if (status.type() == std::filesystem::file_type::directory)
    throw std::runtime_error(path + " is a folder, not a file");
  if (!error && status.type() != std::filesystem::file_type::regular)
    throw std::runtime_error(path + " is not a regular file");
  if (std::filesystem::file_size(platform::FileSystemPath(path), error) > kMaxSettingsFileBytes && !error)
    throw std::runtime_error(path + " is larger than " + std::to_string(kMaxSettingsFileBytes >> 20) + " MB");
  std::ifstream file(platform::FileSystemPath(path), std::ios::binary);
  if (!file) return std::nullopt;
  const std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (file.bad()) return std::nullopt;
  return Decode(bytes);
}

TDefaultsFile::TDefaultsFile(std::string path) : path_(std::move(path)) {
  if (std::optional<std::u16string> text = ReadProfileText(path_)) Parse(*text);
}

// One pass over the lines: the first section named DefaultValues is kept, name by
// name, the first line of each name winning; the pass ends where that section does.
void TDefaultsFile::Parse(std::u16string_view text) {
  bool inSection = false;
  while (!text.empty()) {
    const std::size_t end = text.find_first_of(u"\r\n");
    std::u16string_view line = TrimProfileBlanks(text.substr(0, end));
    text.remove_prefix(end == std::u16string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == u';') continue;
    if (line.front() == u'[') {
      const std::size_t close = line.find(u']');
      if (close != std::u16string_view::npos) {
        if (inSection) return;  // only the first such section counts
        inSection = KeyOf(TrimProfileBlanks(line.substr(1, close - 1))) == KeyOf(kSection);
        continue;
      }
    }
    if (!inSection) continue;
    const std::size_t equals = line.find(u'=');
    const std::string key = KeyOf(TrimProfileBlanks(line.substr(0, equals)));
    if (values_.count(key)) continue;
    if (equals == std::u16string_view::npos) {  // a name without "=" holds no value
      values_.emplace(key, std::string());
      continue;
    }
    std::u16string_view value = UnquotedProfileValue(TrimProfileBlanks(line.substr(equals + 1)));
    if (value.size() > kMaxValueLength) {
      const bool splitsPair = value[kMaxValueLength - 1] >= 0xD800 && value[kMaxValueLength - 1] <= 0xDBFF;
      value = value.substr(0, kMaxValueLength - (splitsPair ? 1 : 0));
    }
    values_.emplace(key, text::EncodeUtf8(std::u16string(value), 0xFFFD));
  }
}

std::string TDefaultsFile::Read(const std::string& name) const {
  const auto found = values_.find(text::AsciiLowerCase(name));
  return found == values_.end() ? std::string() : found->second;
}
