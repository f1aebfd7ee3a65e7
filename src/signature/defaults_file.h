// The defaults file "Pennrove.ini": fallback values for placeholders that neither the
// command line nor the directory settles, from its section "DefaultValues".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

class TDefaultsFile {
 public:
  // Reads the file at `path` once; every later Read answers from what was read then.
  // The file need not exist: a missing or unreadable file holds no values; one that is
  // no regular file or too large throws (see ReadProfileText). Its text is
  // UTF-16 after a byte-order mark (FF FE or FE FF), UTF-8 after the mark EF BB BF,
  // else UTF-8 when all of it is valid UTF-8, else the file code page: the rule of the
  // 8-bit templates, so a file saved as UTF-8 without a mark reads the same on every
  // machine.
  explicit TDefaultsFile(std::string path);

  // The value of `name` in section "DefaultValues", or the empty text. The rules of
  // Windows' private-profile files: "[section]" headers and "name=value" lines, names
  // compared without regard to ASCII letter case, blanks around names and values
  // ignored, one pair of matching quotes (single or double) around a value removed,
  // lines starting with ";" ignored; only the first section of the name counts, and in
  // it the first line of a name; a line without "=" is a name without a value; at most
  // 2047 UTF-16 units of a value are kept. Never fails.
  std::string Read(const std::string& name) const;

  const std::string& Path() const { return path_; }

 private:
  void Parse(std::u16string_view text);

  std::string path_;
  std::unordered_map<std::string, std::string> values_;  // ASCII lower-cased name -> UTF-8 value
};

// The reading of an INI file that the defaults file and the rules file share.

// The largest defaults or rules file that is read.
inline constexpr std::uintmax_t kMaxSettingsFileBytes = 16u * 1024 * 1024;

// The whole file at `path` as text, decoded by the rule that TDefaultsFile's
// constructor describes; nothing when the file is missing or cannot be read. Throws
// std::runtime_error "<path> is a folder, not a file", "<path> is not a regular file"
// (a device, a pipe) or "<path> is larger than 16 MB", before reading anything.
std::optional<std::u16string> ReadProfileText(const std::string& path);

// `text` without the blanks (space, tab, line ends, vertical tab, form feed) at
// either end.
std::u16string_view TrimProfileBlanks(std::u16string_view text);

// `value` without one pair of matching quotes (single or double) around it.
std::u16string_view UnquotedProfileValue(std::u16string_view value);
