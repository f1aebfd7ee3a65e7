// A reader for initialization files that follows the Windows private-profile rules:
// "[section]" headers and "name=value" lines, names compared without regard to ASCII
// letter case, blanks around names and values ignored, one pair of matching quotes
// (single or double) around a value removed, lines starting with ";" ignored. The first
// section of the name counts, and in it the first line of the name. A line without "="
// is a name without a value, which reads as missing. A UTF-8 byte-order mark at the
// start is skipped. The default loses its trailing spaces.
#include <fstream>

#include "platform/ascii.h"
#include "platform/ini_file.h"

namespace platform {

namespace {

// GetPrivateProfileStringA fills a 2048-byte buffer, its last byte being the NUL.
constexpr std::size_t kMaxValueLength = 2047;

std::string Trim(const std::string& text) {
  const char* blanks = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string Unquoted(std::string value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// The section name of a header line "[name]", or nothing when `line` is no header.
bool SectionHeader(const std::string& line, std::string& name) {
  if (line.empty() || line.front() != '[') return false;
  const auto close = line.find(']');
  if (close == std::string::npos) return false;
  name = Trim(line.substr(1, close - 1));
  return true;
}

}  // namespace

std::string ReadIniString(const std::string& path, const std::string& section, const std::string& name,
                          const std::string& defaultText) {
  // As GetPrivateProfileStringA, which drops the trailing spaces of the default.
  const std::string defaultValue = defaultText.substr(0, defaultText.find_last_not_of(' ') + 1);
  std::ifstream file(path, std::ios::binary);
  if (!file) return defaultValue;
  std::string line;
  bool inSection = false;
  bool sectionSeen = false;
  bool firstLine = true;
  while (std::getline(file, line)) {
    if (firstLine && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
    firstLine = false;
    line = Trim(line);
    if (line.empty() || line.front() == ';') continue;
    std::string header;
    if (SectionHeader(line, header)) {
      if (sectionSeen && inSection) return defaultValue;  // only the first such section counts
      inSection = AsciiEqualIgnoringCase(header, section);
      sectionSeen = sectionSeen || inSection;
      continue;
    }
    if (!inSection) continue;
    const auto equals = line.find('=');
    if (!AsciiEqualIgnoringCase(Trim(line.substr(0, equals)), name)) continue;
    if (equals == std::string::npos) return defaultValue;  // a name without "=" holds no value
    std::string value = Unquoted(Trim(line.substr(equals + 1)));
    if (value.size() > kMaxValueLength) value.resize(kMaxValueLength);
    return value;
  }
  return defaultValue;
}

}  // namespace platform
