#include "platform/posix/reg_file.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "text/ascii.h"
#include "text/numbers.h"
#include "text/utf16.h"
#include "text/utf8.h"

namespace platform {

namespace {

constexpr const char* kHeaders[] = {"Windows Registry Editor Version 5.00", "REGEDIT4"};
constexpr std::size_t kHexLineWidth = 77;  // regedit wraps hex data before column 80

// The blanks of a line, tested character by character: the library's search for any
// of a set of characters costs a search of the set for each character of the line.
bool IsLineBlank(char c) { return c == ' ' || c == '\t'; }

RegValue TextAsBytes(const RegValue& value);

// Where the first character of `line` that is no blank lies, or npos.
std::size_t Indent(std::string_view line) {
  std::size_t i = 0;
  while (i < line.size() && IsLineBlank(line[i])) ++i;
  return i == line.size() ? std::string_view::npos : i;
}

std::string_view TrimRight(std::string_view text) {
  while (!text.empty() && (IsLineBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

std::string_view TrimLeft(std::string_view text) {
  const std::size_t indent = Indent(text);
  return indent == std::string_view::npos ? std::string_view() : text.substr(indent);
}

// Where the first backslash or double quote of `text` lies at or after `from`, or npos.
// Two searches for one character each (the library's fastest), the second only up to
// the first hit.
std::size_t FindEscaped(std::string_view text, std::size_t from) {
  const std::size_t quote = text.find('"', from);
  const std::size_t backslash = text.substr(0, quote).find('\\', from);
  return backslash == std::string_view::npos ? quote : backslash;
}

// Reads a run of 1 to `maxDigits` hex digits that makes up all of `text`.
bool ParseHexNumber(std::string_view text, std::size_t maxDigits, std::uint32_t& number) {
  if (text.size() > maxDigits) return false;
  const std::optional<std::uint32_t> value = text::ReadNumber<std::uint32_t>(text, 16);
  if (value) number = *value;
  return value.has_value();
}

// Reads the lines of one store file; every failure names the file and the line.
class Parser {
 public:
  // `content` must outlive the parser: its lines are read in place.
  Parser(std::string_view content, std::string rootName, std::string fileName)
      : rootName_(std::move(rootName)), fileName_(std::move(fileName)) {
    SplitLines(content);
  }

  // Reads the file, handing each key line's path to `keyNamed`, and each value that
  // follows to the key it returns; the header.
  std::string Parse(const KeySink& keyNamed) {
    std::size_t i = 0;
    while (i < lines_.size() && IsBlank(lines_[i])) ++i;
    if (i == lines_.size()) Fail(lines_.empty() ? 1 : lines_.size(), "the file is empty");
    std::string header = ParseHeader(lines_[i], i + 1);
    RegKey* key = nullptr;
    for (++i; i < lines_.size(); ++i) {
      const std::size_t indent = Indent(lines_[i]);
      if (indent == std::string_view::npos || lines_[i][indent] == ';') continue;
      const char lead = lines_[i][indent];
      if (lead == '[') {
        key = &keyNamed(ParseKeyLine(lines_[i].substr(indent), i + 1));
      } else if (lead == '"' || lead == '@') {
        if (key == nullptr) Fail(i + 1, "a value comes before the first key");
        const std::size_t first = i;
        SetValue(*key, ParseValueLine(JoinContinuations(i), first + 1));
      } else {
        Fail(i + 1, "unexpected text");
      }
    }
    return header;
  }

 private:
  [[noreturn]] void Fail(std::size_t lineNumber, const std::string& what) const {
    throw std::runtime_error("Malformed registry file " + fileName_ + ", line " + std::to_string(lineNumber) +
                             ": " + what);
  }

  void SplitLines(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    if (text.starts_with("\xFF\xFE") || text.starts_with("\xFE\xFF")) {
      Fail(1, "the file is UTF-16 text; the store is read as UTF-8");
    }
    lines_.reserve(text.size() / 32 + 1);  // a guess; most lines of a store are longer
    std::size_t start = 0;
    while (start < text.size()) {
      auto end = text.find('\n', start);
      if (end == std::string_view::npos) end = text.size();
      lines_.push_back(TrimRight(text.substr(start, end - start)));
      start = end + 1;
    }
  }

  static bool IsBlank(std::string_view line) { return Indent(line) == std::string_view::npos; }

  std::string ParseHeader(std::string_view line, std::size_t number) const {
    for (const char* header : kHeaders) {
      if (line == header) return std::string(line);
    }
    Fail(number, "not a registry export (the first line must be \"Windows Registry Editor Version 5.00\")");
  }

  // The key's path, a part of the file's text.
  std::string_view ParseKeyLine(std::string_view line, std::size_t number) const {
    if (line.back() != ']') Fail(number, "a key line must end with \"]\"");
    const std::string_view path = line.substr(1, line.size() - 2);
    if (!path.empty() && path[0] == '-') Fail(number, "a key deletion has no place in the store");
    const bool isRoot = text::AsciiEqualIgnoringCase(path, rootName_);
    const bool belowRoot = path.size() > rootName_.size() + 1 && path[rootName_.size()] == '\\' &&
                           text::AsciiEqualIgnoringCase(path.substr(0, rootName_.size()), rootName_);
    if (!isRoot && !belowRoot)
      Fail(number, "the key \"" + std::string(path) + "\" is not below " + rootName_);
    if (belowRoot && (path.find("\\\\") != std::string_view::npos || path.back() == '\\')) {
      Fail(number, "the key \"" + std::string(path) + "\" has an empty key name in it");
    }
    return path;
  }

  // Hex data may go on over further lines, each line but the last ending with "\".
  // The value's line, joined in a buffer that the lines share when it goes on.
  std::string_view JoinContinuations(std::size_t& i) {
    const std::string_view line = TrimLeft(lines_[i]);
    if (!line.ends_with('\\')) return line;
    joined_ = line;
    const auto equals = ValueDataStart(joined_);
    if (equals == std::string_view::npos || joined_.compare(equals, 3, "hex") != 0) return joined_;
    while (!joined_.empty() && joined_.back() == '\\') {
      joined_.pop_back();
      if (++i == lines_.size()) Fail(i, "the hex data goes on past the end of the file");
      joined_ += TrimLeft(lines_[i]);
    }
    return joined_;
  }

  // Where the data begins after the name and "=", or npos when that cannot be told.
  static std::size_t ValueDataStart(std::string_view line) {
    std::size_t pos = 0;
    if (line[0] == '@') {
      pos = 1;
    } else {
      for (pos = 1; pos < line.size() && line[pos] != '"'; ++pos) {
        if (line[pos] == '\\') ++pos;
      }
      if (pos >= line.size()) return std::string_view::npos;
      ++pos;
    }
    return DataStartAfterName(line, pos);
  }

  // Where the data begins when the name ends at `pos`: after blanks, "=" and blanks
  // again; npos when no "=" follows.
  static std::size_t DataStartAfterName(std::string_view line, std::size_t pos) {
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    if (pos >= line.size() || line[pos] != '=') return std::string_view::npos;
    ++pos;
    while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
    return pos;
  }

  // Reads a quoted text with the escapes \\ and \" starting at `pos` (the opening
  // quote); leaves `pos` after the closing quote. The runs between escapes are copied
  // whole.
  std::string ParseQuoted(std::string_view line, std::size_t& pos, std::size_t number) const {
    std::string text;
    ++pos;
    for (;;) {
      const std::size_t stop = FindEscaped(line, pos);
      if (stop == std::string_view::npos) Fail(number, "a quoted text has no closing quote");
      text.append(line.substr(pos, stop - pos));
      pos = stop;
      if (line[pos] == '"') break;
      if (++pos == line.size() || (line[pos] != '\\' && line[pos] != '"')) {
        Fail(number, "a backslash in quoted text must be followed by \\ or \"");
      }
      text += line[pos++];
    }
    ++pos;
    return text;
  }

  RegValue ParseValueLine(std::string_view line, std::size_t number) const {
    RegValue value;
    std::size_t pos = 0;
    if (line[0] == '@') {
      pos = 1;
    } else {
      value.name = ParseQuoted(line, pos, number);
    }
    const auto dataStart = DataStartAfterName(line, pos);
    if (dataStart == std::string_view::npos) Fail(number, "a value name must be followed by \"=\"");
    ParseData(line.substr(dataStart), number, value);
    return value;
  }

  void ParseData(std::string_view data, std::size_t number, RegValue& value) const {
    if (!data.empty() && data[0] == '"') {
      std::size_t pos = 0;
      value.kind = RegValueKind::Text;
      value.text = ParseQuoted(data, pos, number);
      if (pos != data.size()) Fail(number, "unexpected text after the closing quote");
    } else if (data.starts_with("dword:")) {
      value.kind = RegValueKind::Dword;
      if (!ParseHexNumber(data.substr(6), 8, value.number)) Fail(number, "a dword needs 1 to 8 hex digits");
    } else if (data.starts_with("hex")) {
      ParseHexData(data, number, value);
    } else if (data == "-") {
      Fail(number, "a value deletion has no place in the store");
    } else {
      Fail(number, "unknown value data \"" + std::string(data) + "\"");
    }
  }

  // A REG_SZ given as bytes, as the writer gives a text with line breaks, is that text
  // again; any other such value stays as its bytes.
  static void TakeAsText(RegValue& value) {
    if (value.bytes.size() < 2 || value.bytes.size() % 2 != 0 || value.bytes.back() != '\0' ||
        value.bytes[value.bytes.size() - 2] != '\0')
      return;
    RegValue text;
    text.name = value.name;
    text.text = text::EncodeUtf8(text::DecodeUtf16LittleEndian(value.bytes.substr(0, value.bytes.size() - 2)),
                                 U'\uFFFD');
    if (text.text.find_first_of("\r\n") == std::string::npos || TextAsBytes(text).bytes != value.bytes)
      return;
    value = std::move(text);
  }

  void ParseHexData(std::string_view data, std::size_t number, RegValue& value) const {
    value.kind = RegValueKind::Hex;
    std::size_t colon = 3;
    if (data.size() > 3 && data[3] == '(') {
      const auto close = data.find(')', 4);
      if (close == std::string_view::npos || !ParseHexNumber(data.substr(4, close - 4), 8, value.hexType)) {
        Fail(number, "a hex(n) type needs a hex number n");
      }
      colon = close + 1;
    }
    if (colon >= data.size() || data[colon] != ':')
      Fail(number, "hex data must follow \"hex:\" or \"hex(n):\"");
    value.bytes.clear();
    std::string rest(data.substr(colon + 1));
    rest.erase(std::remove_if(rest.begin(), rest.end(), [](char c) { return c == ' ' || c == '\t'; }),
               rest.end());
    value.bytes.reserve(rest.size() / 3 + 1);
    std::size_t start = 0;
    while (start < rest.size()) {
      auto comma = rest.find(',', start);
      if (comma == std::string::npos) comma = rest.size();
      std::uint32_t byte = 0;
      if (!ParseHexNumber(std::string_view(rest).substr(start, comma - start), 2, byte))
        Fail(number, "hex bytes are 2 hex digits each");
      value.bytes += static_cast<char>(byte);
      start = comma + 1;
      if (comma + 1 == rest.size()) Fail(number, "hex data ends with a comma");
    }
    if (value.hexType == 1) TakeAsText(value);
  }

  static void SetValue(RegKey& key, RegValue value) {
    for (RegValue& existing : key.values) {
      if (SameRegName(existing.name, value.name)) {
        existing = std::move(value);
        return;
      }
    }
    key.values.push_back(std::move(value));
  }

  std::vector<std::string_view> lines_;  // parts of the file's text
  std::string joined_;
  std::string rootName_;
  std::string fileName_;
};

// Appends `text` in double quotes, with "\" before each backslash and double quote.
void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  for (;;) {
    const std::size_t stop = FindEscaped(text, 0);
    out.append(text.substr(0, stop));
    if (stop == std::string_view::npos) break;
    out += '\\';
    out += text[stop];
    text.remove_prefix(stop + 1);
  }
  out += '"';
}

// Appends `number` as `width` lower-case hex digits, zeros first: as "%0<width>x" would,
// without a formatted print for each byte of a store's binary values.
void AppendHexDigits(std::string& out, std::uint32_t number, std::size_t width) {
  constexpr char kDigits[] = "0123456789abcdef";
  char digits[8];
  for (std::size_t i = width; i-- > 0; number >>= 4) digits[i] = kDigits[number & 0xF];
  out.append(digits, width);
}

// Appends the data of a hex value, "hex:" or "hex(n):" and its bytes, wrapped as
// regedit wraps them; `lineStart` is where the value's line begins in `out`.
void AppendHex(std::string& out, std::size_t lineStart, const RegValue& value) {
  if (value.hexType == 3) {
    out += "hex:";
  } else {
    char type[16];
    std::snprintf(type, sizeof type, "hex(%x):", value.hexType);
    out += type;
  }
  for (std::size_t i = 0; i < value.bytes.size(); ++i) {
    AppendHexDigits(out, static_cast<unsigned char>(value.bytes[i]), 2);
    if (i + 1 == value.bytes.size()) break;
    out += ',';
    if (out.size() - lineStart + 3 > kHexLineWidth) {
      out += "\\\n  ";
      lineStart = out.size() - 2;
    }
  }
}

// A text value as the bytes of a REG_SZ: UTF-16 little-endian, zero-terminated.
RegValue TextAsBytes(const RegValue& value) {
  RegValue bytes = value;
  bytes.kind = RegValueKind::Hex;
  bytes.hexType = 1;
  bytes.bytes = text::EncodeUtf16LittleEndian(text::DecodeUtf8Lenient(value.text)) + std::string(2, '\0');
  return bytes;
}

void AppendValue(std::string& out, const RegValue& value) {
  const std::size_t lineStart = out.size();
  if (value.name.empty()) {
    out += '@';
  } else {
    AppendQuoted(out, value.name);
  }
  out += '=';
  switch (value.kind) {
    case RegValueKind::Text:
      // A line break would end the line, and the reader would split the value there:
      // such text goes as its REG_SZ bytes, as regedit writes it (text that no REG_SZ
      // can hold, with a NUL or bytes that are no UTF-8, stays quoted).
      if (value.text.find_first_of("\r\n") != std::string::npos &&
          value.text.find('\0') == std::string::npos && text::DecodeUtf8(value.text)) {
        AppendHex(out, lineStart, TextAsBytes(value));
      } else {
        AppendQuoted(out, value.text);
      }
      break;
    case RegValueKind::Dword:
      out += "dword:";
      AppendHexDigits(out, value.number, 8);
      break;
    case RegValueKind::Hex:
      AppendHex(out, lineStart, value);
      break;
  }
  out += '\n';
}

}  // namespace

std::string ReadRegFile(std::string_view content, const std::string& rootName, const std::string& fileName,
                        const KeySink& keyNamed) {
  return Parser(content, rootName, fileName).Parse(keyNamed);
}

RegFile ParseRegFile(const std::string& content, const std::string& rootName, const std::string& fileName) {
  // The keys by path, letter case aside (a store may hold tens of thousands), each the
  // index of its entry. The paths are parts of `content`, so that the index copies none.
  std::unordered_map<std::string_view, std::size_t, text::AsciiFoldedHash, text::AsciiFoldedEqual> index;
  RegFile file;
  file.header = ReadRegFile(content, rootName, fileName, [&](std::string_view path) -> RegKey& {
    const auto [it, added] = index.emplace(path, file.keys.size());
    if (added) file.keys.push_back(RegKey{std::string(path), {}});
    return file.keys[it->second];
  });
  return file;
}

void WriteRegFile(const std::string& header, const std::vector<const RegKey*>& keys, const TextSink& write) {
  // The text goes out in pieces of about this size, so that a store of any size needs
  // no copy of its whole text in memory.
  constexpr std::size_t kPiece = 64 * 1024;
  std::string out;
  out.reserve(kPiece + 4096);
  out += header;
  out += "\n\n";
  for (const RegKey* key : keys) {
    out += '[';
    out += key->path;
    out += "]\n";
    for (const RegValue& value : key->values) AppendValue(out, value);
    out += '\n';
    if (out.size() >= kPiece) {
      write(out);
      out.clear();
    }
  }
  if (!out.empty()) write(out);
}

std::string FormatRegFile(const std::string& header, const std::vector<const RegKey*>& keys) {
  std::string out;
  WriteRegFile(header, keys, [&out](std::string_view piece) { out += piece; });
  return out;
}

std::string FormatRegFile(const RegFile& file) {
  std::vector<const RegKey*> keys;
  keys.reserve(file.keys.size());
  for (const RegKey& key : file.keys) keys.push_back(&key);
  return FormatRegFile(file.header, keys);
}

}  // namespace platform
