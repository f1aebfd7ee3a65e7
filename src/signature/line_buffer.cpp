// Loading works on the raw bytes in bulk: the text is cut at its first U+0000, split
// into lines at CR LF, lone CR and lone LF, and each line is converted (and its TABs
// widened) on its own, so no copy of the whole text is made beside the file's bytes
// and the lines. Saving streams the lines through a buffer into a temporary file next
// to the target and renames it over the target only once it is complete.
#include "signature/line_buffer.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "platform/text.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kWriteChunk = 1 << 20;

std::string ReadAllBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) throw std::runtime_error("Could not open signature file " + path);
  file.seekg(0, std::ios::end);
  const std::streamoff size = file.tellg();
  file.seekg(0, std::ios::beg);
  if (size < 0 || !file) throw std::runtime_error("Could not read signature file " + path);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  file.read(bytes.data(), size);
  if (file.gcount() != size) throw std::runtime_error("Could not read signature file " + path);
  return bytes;
}

// Calls emit(begin, end) for every line of text[0, size): a line ends at CR LF, or at a
// CR or LF that is not part of such a pair; a line end at the very end starts no line.
template <typename Char, typename Emit>
void SplitLines(const Char* text, std::size_t size, Emit emit) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < size; ++i) {
    const Char c = text[i];
    if (c != Char('\r') && c != Char('\n')) continue;
    emit(start, i);
    if (c == Char('\r') && i + 1 < size && text[i + 1] == Char('\n')) ++i;
    start = i + 1;
  }
  if (start < size) emit(start, size);
}

// `line` with every TAB replaced by two spaces (the editor's first tab stop).
template <typename String>
String WidenTabs(std::basic_string_view<typename String::value_type> line) {
  using Char = typename String::value_type;
  String out;
  out.reserve(line.size() + static_cast<std::size_t>(std::count(line.begin(), line.end(), Char('\t'))));
  for (const Char c : line) {
    if (c == Char('\t')) {
      out += Char(' ');
      out += Char(' ');
    } else {
      out += c;
    }
  }
  return out;
}

// 8-bit text: line ends, TAB and U+0000 are single bytes in the code page, so the bytes
// are split first and each line converted on its own.
void LoadEightBit(const std::string& bytes, std::vector<std::u16string>& lines) {
  const void* nul = std::memchr(bytes.data(), '\0', bytes.size());
  const std::size_t size = nul ? static_cast<const char*>(nul) - bytes.data() : bytes.size();
  SplitLines(bytes.data(), size, [&](std::size_t begin, std::size_t end) {
    const std::string_view line(bytes.data() + begin, end - begin);
    if (line.find('\t') == std::string_view::npos) {
      lines.push_back(platform::ToUtf16(std::string(line)));
    } else {
      lines.push_back(platform::ToUtf16(WidenTabs<std::string>(line)));
    }
  });
}

// 16-bit text from `offset` on, little-endian or (bigEndian) with every unit's bytes
// swapped. An odd last byte forms a unit whose missing byte is zero.
std::u16string DecodeUnits(const std::string& bytes, std::size_t offset, bool bigEndian) {
  const std::size_t count = (bytes.size() - offset + 1) / 2;
  std::u16string text(count, u'\0');
  for (std::size_t k = 0; k < count; ++k) {
    const std::size_t at = offset + 2 * k;
    const auto low = static_cast<unsigned char>(bytes[at]);
    const auto high = at + 1 < bytes.size() ? static_cast<unsigned char>(bytes[at + 1]) : 0u;
    text[k] = bigEndian ? static_cast<char16_t>((low << 8) | high) : static_cast<char16_t>((high << 8) | low);
  }
  return text;
}

void LoadSixteenBit(std::string& bytes, std::vector<std::u16string>& lines) {
  const std::size_t first = bytes.size() > 0 ? static_cast<unsigned char>(bytes[0]) : 0;
  const std::size_t second = bytes.size() > 1 ? static_cast<unsigned char>(bytes[1]) : 0;
  const bool littleMark = first == 0xFF && second == 0xFE;
  const bool bigMark = first == 0xFE && second == 0xFF;
  std::u16string text = DecodeUnits(bytes, littleMark || bigMark ? 2 : 0, bigMark);
  std::string().swap(bytes);  // the bytes are no longer needed
  text.resize(std::min(text.size(), text.find(u'\0')));
  SplitLines(text.data(), text.size(), [&](std::size_t begin, std::size_t end) {
    const std::u16string_view line(text.data() + begin, end - begin);
    if (line.find(u'\t') == std::u16string_view::npos) {
      lines.emplace_back(line);
    } else {
      lines.push_back(WidenTabs<std::u16string>(line));
    }
  });
}

// A temporary file beside the target; removed again unless it was renamed into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(const fs::path& target) {
    std::random_device random;
    const auto tag = std::to_string(random()) + std::to_string(random());
    path_ = target.parent_path() / (target.filename().string() + "." + tag + ".tmp");
  }
  ~TemporaryFile() {
    std::error_code ignored;
    if (!committed_) fs::remove(path_, ignored);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  const fs::path& path() const { return path_; }
  void Commit() { committed_ = true; }

 private:
  fs::path path_;
  bool committed_ = false;
};

}  // namespace

void LineBuffer::LoadFromFile(const std::string& path) {
  std::string bytes = ReadAllBytes(path);
  const unsigned first = bytes.size() > 0 ? static_cast<unsigned char>(bytes[0]) : 0;
  const unsigned second = bytes.size() > 1 ? static_cast<unsigned char>(bytes[1]) : 0;
  const unsigned mark = first | (second << 8);
  std::vector<std::u16string> lines;
  if (mark > 255 && mark != 0xFEFF && mark != 0xFFFE) {
    LoadEightBit(bytes, lines);
  } else {
    LoadSixteenBit(bytes, lines);
  }
  lines_ = std::move(lines);
}

void LineBuffer::Store(std::size_t index, const std::u16string& line) {
  std::size_t end = line.size();
  while (end > 0 && line[end - 1] <= u' ') --end;
  lines_.at(index).assign(line, 0, end);
}

void LineBuffer::SaveToFile(const std::string& path) const {
  const fs::path target(path);
  TemporaryFile temporary(target);
  {
    std::ofstream file(temporary.path(), std::ios::binary | std::ios::trunc);
    if (!file) throw std::runtime_error("Could not write signature file " + path + ": cannot create a file beside it");
    std::string chunk;
    chunk.reserve(kWriteChunk + 4096);
    for (const std::u16string& line : lines_) {
      chunk += platform::ToEightBit(line);
      chunk += "\r\n";
      if (chunk.size() >= kWriteChunk) {
        file.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        chunk.clear();
      }
    }
    file.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    file.close();
    if (!file) throw std::runtime_error("Could not write signature file " + path);
  }
  std::error_code error;
  const fs::file_status old = fs::status(target, error);
  if (!error && fs::is_regular_file(old)) fs::permissions(temporary.path(), old.permissions(), error);
  fs::rename(temporary.path(), target, error);
  if (error) throw std::runtime_error("Could not replace signature file " + path + ": " + error.message());
  temporary.Commit();
}
