// Loading reads and converts the file in pieces of about kPiece bytes, each ending at a
// line end, and saving converts and writes the lines in pieces of that size: few enough
// conversions to run at memory speed, and no copy of the whole file beside the lines.
// Saving writes a temporary file next to the target and renames it over the target
// only once it is complete, so a failure never leaves a half-written signature.
// Whether 8-bit text is UTF-8 is known only at its end: the pieces are decoded as UTF-8
// while they are valid, and the first piece that is not sends loading back to the
// start, to read the file in the code page instead.
#include "signature/line_buffer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/file_system.h"
#include "platform/replacement_file.h"
#include "platform/text.h"
#include "signature/signature_format.h"
#include "text/utf16.h"
#include "text/utf8.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPiece = 1 << 16;

// Reads a signature file a piece at a time.
class PieceReader {
 public:
  explicit PieceReader(const std::string& path)
      : path_(path), file_(platform::FileSystemPath(path), std::ios::binary) {
    if (!file_) throw std::runtime_error("Could not open signature file " + path);
    std::error_code error;
    size_ = static_cast<std::size_t>(fs::file_size(platform::FileSystemPath(path), error));
    if (error) size_ = 0;
  }

  // The file's size in bytes when it was opened (0 when unknown).
  std::size_t Size() const { return size_; }

  // Goes back to the first byte.
  void Rewind() {
    file_.clear();
    if (!file_.seekg(0)) throw std::runtime_error("Could not read signature file " + path_);
  }

  // Appends up to kPiece further bytes to `bytes`; false when the file has no more.
  // The bytes are read into a piece of its own and appended as many as came, so that
  // a small file costs no piece-sized clearing of `bytes`.
  bool ReadMore(std::string& bytes) {
    file_.read(piece_.get(), static_cast<std::streamsize>(kPiece));
    if (file_.bad()) throw std::runtime_error("Could not read signature file " + path_);
    const auto count = static_cast<std::size_t>(file_.gcount());
    bytes.append(piece_.get(), count);
    return count > 0;
  }

 private:
  std::string path_;
  std::ifstream file_;
  std::size_t size_ = 0;
  std::unique_ptr<char[]> piece_ = std::make_unique_for_overwrite<char[]>(kPiece);
};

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

// The 64-bit word of a character type's lanes, each holding `value`.
template <typename Char>
constexpr std::uint64_t EveryLane(std::uint64_t value) {
  return sizeof(Char) == 1 ? value * 0x0101010101010101ULL : value * 0x0001000100010001ULL;
}

// Whether one of the 32 bytes at `text` holds a character of CR or below, eight bytes
// at a time: for lanes below their top bit, (x - 14 per lane) & ~x & top bit per lane
// is non-zero exactly when some lane is below 14.
template <typename Char>
bool AnyAtMostCr(const Char* text) {
  constexpr std::uint64_t kFourteen = EveryLane<Char>(14);
  constexpr std::uint64_t kTopBits = EveryLane<Char>(sizeof(Char) == 1 ? 0x80 : 0x8000);
  std::uint64_t found = 0;
  for (std::size_t k = 0; k < 32 / sizeof(Char); k += 8 / sizeof(Char)) {
    std::uint64_t word;
    std::memcpy(&word, text + k, sizeof word);
    found |= (word - kFourteen) & ~word & kTopBits;
  }
  return found != 0;
}

// Calls emit(begin, end, hasTab) for every line of text[0, size) (already cut at its
// first U+0000): a line ends at CR LF, or at a CR or LF that is not part of such a
// pair; a line end at the very end starts no line. One pass finds the line ends and
// notes whether a line holds a TAB, passing over blocks of characters above CR a block
// at a time.
template <typename Char, typename Emit>
void SplitLines(const Char* text, std::size_t size, Emit emit) {
  constexpr std::size_t kBlock = 32 / sizeof(Char);
  std::size_t start = 0;
  bool hasTab = false;
  for (std::size_t i = 0; i < size; ++i) {
    while (i + kBlock <= size && !AnyAtMostCr(text + i)) i += kBlock;
    if (i == size) break;
    const Char c = text[i];
    if (c > Char('\r')) continue;
    if (c == Char('\t')) hasTab = true;
    if (c != Char('\r') && c != Char('\n')) continue;
    emit(start, i, hasTab);
    if (c == Char('\r') && i + 1 < size && text[i + 1] == Char('\n')) ++i;
    start = i + 1;
    hasTab = false;
  }
  if (start < size) emit(start, size, hasTab);
}

// Appends the lines of 16-bit `text`, TABs widened.
void AppendLines(std::u16string_view text, std::vector<std::u16string>& lines) {
  SplitLines(text.data(), text.size(), [&](std::size_t begin, std::size_t end, bool hasTab) {
    const std::u16string_view line = text.substr(begin, end - begin);
    if (hasTab) {
      lines.push_back(WidenTabs<std::u16string>(line));
    } else {
      lines.emplace_back(line);
    }
  });
}

// The same for text the caller gives up: text that is one line without a TAB (a long
// single-line file) becomes that line itself, so it is never held twice.
void AppendLines(std::u16string&& text, std::vector<std::u16string>& lines) {
  const std::size_t end = text.find_first_of(u"\r\n");
  const std::size_t rest = end == std::u16string::npos ? 0 : text.size() - end;
  const bool oneLineEnd = rest == 1 || (rest == 2 && text[end] == u'\r' && text[end + 1] == u'\n');
  if (!text.empty() && (rest == 0 || oneLineEnd) && text.find(u'\t') == std::u16string::npos) {
    text.resize(text.size() - rest);
    lines.push_back(std::move(text));
    return;
  }
  AppendLines(std::u16string_view(text), lines);
}

// Where text[0, size) may be cut with no line end straddling the cut: just after the
// last LF, or the last CR that is not the final character (an LF may follow it), found
// in text[from, size); 0 when there is none. The part before `from` is known to hold
// none, so a line that arrives piece by piece (CR-only line ends, or one long line) is
// looked at once, not again with every piece.
template <typename Char>
std::size_t CutAfterLastLineEnd(const Char* text, std::size_t size, std::size_t from) {
  for (std::size_t i = size; i > from; --i) {
    const Char c = text[i - 1];
    if (c == Char('\n') || (c == Char('\r') && i < size)) return i;
  }
  return 0;
}

// Where the next look for a cut starts, once text[0, size) held none: its last
// character, a CR, may yet be followed by an LF.
std::size_t NextScanStart(std::size_t size) { return size > 0 ? size - 1 : 0; }

// 8-bit text: U+0000, CR and LF are single bytes in UTF-8 and in the code page, so the
// bytes are cut at the first zero byte and converted a piece at a time, each piece
// ending just after an LF (so neither a character nor a CR LF pair straddles two
// pieces). `pending` holds the first bytes already read. Returns the encoding found:
// UTF-8 when some byte is above 127 and every piece decodes as UTF-8, else `codePage`.
FileEncoding LoadEightBit(PieceReader& reader, std::string& pending, platform::CodePage codePage,
                          std::vector<std::u16string>& lines) {
  bool utf8 = true;        // no piece so far has failed to decode as UTF-8
  bool highBytes = false;  // some piece so far held a byte above 127
  std::string carry;
  std::size_t checked = 0;  // pending[0, checked) holds no zero byte
  std::size_t scanned = 0;  // pending[0, scanned) holds no place to cut
  bool atEnd = false;
  while (!atEnd) {
    atEnd = !reader.ReadMore(pending);
    if (const void* nul = std::memchr(pending.data() + checked, '\0', pending.size() - checked)) {
      pending.resize(static_cast<std::size_t>(static_cast<const char*>(nul) - pending.data()));
      atEnd = true;
    }
    const std::size_t cut =
        atEnd ? pending.size() : CutAfterLastLineEnd(pending.data(), pending.size(), scanned);
    if (cut > 0) {
      carry.assign(pending, cut);  // the start of a line that the next piece completes
      pending.resize(cut);
      std::optional<std::u16string> text;
      if (utf8) text = text::DecodeUtf8(pending);
      if (utf8 && !text) {  // not UTF-8 after all: read everything again in the code page
        utf8 = false;
        lines.clear();
        reader.Rewind();
        pending.clear();
        checked = 0;
        scanned = 0;
        atEnd = false;
        continue;
      }
      if (!text) text = platform::DecodeAnsi(pending, codePage);
      highBytes = highBytes || text->size() < pending.size();  // multi-byte sequences shrink
      AppendLines(std::move(*text), lines);
      pending.swap(carry);  // both keep their room for the next piece
    } else if (!atEnd && pending.capacity() < reader.Size()) {
      pending.reserve(reader.Size() + kPiece);  // a line longer than a piece: room for the rest at once
    }
    checked = pending.size();
    scanned = NextScanStart(pending.size());
  }
  return utf8 && highBytes ? FileEncoding::Utf8 : FileEncoding::CodePage;
}

// 16-bit text: decoded a piece at a time, cut at the first U+0000, and split into
// lines up to the last line end of what has been decoded so far. `bytes` holds the first
// bytes already read; a byte-order mark among them (FF FE or FE FF) tells the byte order,
// else it is little-endian.
void LoadSixteenBit(PieceReader& reader, std::string& bytes, std::vector<std::u16string>& lines) {
  const bool bigEndian = bytes.starts_with("\xFE\xFF");
  if (bigEndian || bytes.starts_with("\xFF\xFE")) bytes.erase(0, 2);
  std::u16string pending;
  bool atEnd = false;
  while (!atEnd) {
    atEnd = !reader.ReadMore(bytes);
    const std::size_t usable = atEnd ? bytes.size() : bytes.size() / 2 * 2;
    const std::size_t checked = pending.size();
    const std::size_t scanned = NextScanStart(pending.size());
    if (pending.size() >= kPiece && pending.capacity() < reader.Size() / 2) {
      pending.reserve(reader.Size() / 2 + 1);  // a line longer than a piece: room for the rest at once
    }
    text::AppendUtf16Units(std::string_view(bytes).substr(0, usable),
                           bigEndian ? text::ByteOrder::BigEndian : text::ByteOrder::LittleEndian, pending);
    bytes.erase(0, usable);
    if (const std::size_t nul = pending.find(u'\0', checked); nul != std::u16string::npos) {
      pending.resize(nul);
      atEnd = true;
    }
    if (atEnd) {
      AppendLines(std::move(pending), lines);
      return;
    }
    const std::size_t cut = CutAfterLastLineEnd(pending.data(), pending.size(), scanned);
    AppendLines(std::u16string_view(pending).substr(0, cut), lines);
    pending.erase(0, cut);
  }
}

// About how many lines the file at `path` holds, judged from the LF bytes of its
// first piece `start`, so that the list of lines is allocated once.
std::size_t EstimatedLineCount(const std::string& path, const std::string& start) {
  std::error_code error;
  const auto size = fs::file_size(platform::FileSystemPath(path), error);
  const auto lineFeeds = static_cast<std::size_t>(std::count(start.begin(), start.end(), '\n'));
  if (error || start.empty() || lineFeeds == 0) return 0;
  const double perByte = static_cast<double>(lineFeeds) / static_cast<double>(start.size());
  return static_cast<std::size_t>(perByte * static_cast<double>(size) * 1.05) + 16;
}

// Whether a file whose first bytes are `start` holds 8-bit text: its first two bytes,
// as a little-endian number, are above 255 and no byte-order mark.
bool IsEightBit(std::string_view start) {
  const unsigned first = start.size() > 0 ? static_cast<unsigned char>(start[0]) : 0;
  const unsigned second = start.size() > 1 ? static_cast<unsigned char>(start[1]) : 0;
  const unsigned mark = first | (second << 8);
  return mark > 255 && mark != 0xFEFF && mark != 0xFFFE;
}

// The code page of the 8-bit file at `path` whose first piece is `head`, as LoadFromFile
// chooses it.
platform::CodePage CodePageOf(const std::string& path, std::string_view head) {
  const signature::SignatureFormat format = signature::FormatOfFile(path);
  if (format != signature::SignatureFormat::PlainText)
    return signature::DeclaredCodePage(head, format).value_or(platform::kFileCodePage);
  fs::path pagePath = platform::FileSystemPath(path);
  pagePath.replace_extension(".htm");
  std::ifstream page(pagePath, std::ios::binary);
  std::string pageHead(kPiece, '\0');
  page.read(pageHead.data(), static_cast<std::streamsize>(pageHead.size()));
  pageHead.resize(static_cast<std::size_t>(page.gcount()));
  if (!IsEightBit(pageHead)) return platform::kFileCodePage;
  return signature::DeclaredCodePage(pageHead, signature::SignatureFormat::WebPage)
      .value_or(platform::kFileCodePage);
}

}  // namespace

void LineBuffer::LoadFromFile(const std::string& path) {
  PieceReader reader(path);
  std::string start;
  reader.ReadMore(start);
  std::vector<std::u16string> lines;
  lines.reserve(EstimatedLineCount(path, start));
  FileEncoding encoding = FileEncoding::Utf16;
  platform::CodePage codePage = platform::kFileCodePage;
  if (IsEightBit(start)) {
    codePage = CodePageOf(path, start);
    encoding = LoadEightBit(reader, start, codePage, lines);
  } else {
    LoadSixteenBit(reader, start, lines);
  }
  lines_ = std::move(lines);
  encoding_ = encoding;
  codePage_ = codePage;
}

namespace {

// The length of `line` without its trailing characters up to U+0020, unless kept.
std::size_t StoredLength(const std::u16string& line, TrailingBlanks blanks) {
  std::size_t end = line.size();
  if (blanks == TrailingBlanks::Trim) {
    while (end > 0 && line[end - 1] <= u' ') --end;
  }
  return end;
}

// Writes `lines`, each followed by CR LF, to a new file that replaces `path` once it
// is complete. encode(piece, bytes) appends the bytes of a piece of text and returns
// false when it could not hold every character; with `stopAtLoss` the writing then
// stops, the old file stays, and WriteLines returns false.
template <typename Encode>
bool WriteLines(const std::string& path, const std::vector<std::u16string>& lines, std::string_view prefix,
                Encode encode, bool stopAtLoss, platform::Flush flush, platform::Placement placement) {
  platform::ReplacementFile file(path, flush, placement);
  file.Write(prefix);
  std::u16string piece;
  piece.reserve(kPiece + 2);
  std::string bytes;
  bool complete = true;
  const auto put = [&](std::u16string_view text) {
    bytes.clear();
    complete = encode(text, bytes) && complete;
    file.Write(bytes);
  };
  for (const std::u16string& line : lines) {
    if (!piece.empty() && piece.size() + line.size() > kPiece) {
      put(piece);
      piece.clear();
    }
    if (stopAtLoss && !complete) return false;
    // A line longer than a piece goes out in slices of it, never copied whole; a
    // slice ends before a high surrogate, so no pair is cut.
    std::u16string_view rest(line);
    while (rest.size() > kPiece) {
      const std::size_t cut = rest[kPiece - 1] >= 0xD800 && rest[kPiece - 1] <= 0xDBFF ? kPiece - 1 : kPiece;
      put(rest.substr(0, cut));
      rest.remove_prefix(cut);
      if (stopAtLoss && !complete) return false;
    }
    piece += rest;
    piece += u"\r\n";
  }
  put(piece);
  if (stopAtLoss && !complete) return false;
  file.Commit();
  return true;
}

bool EncodeUtf8Piece(std::u16string_view piece, std::string& bytes) {
  bytes = text::EncodeUtf8(std::u16string(piece), 0xFFFD);
  return true;
}

bool EncodeUtf16Piece(std::u16string_view piece, std::string& bytes) {
  bytes = text::EncodeUtf16LittleEndian(piece);
  return true;
}

}  // namespace

std::u16string LineBuffer::Take(std::size_t index) {
  return std::exchange(lines_.at(index), std::u16string());
}

void LineBuffer::Store(std::size_t index, const std::u16string& line, TrailingBlanks blanks) {
  lines_.at(index).assign(line, 0, StoredLength(line, blanks));
}

void LineBuffer::Store(std::size_t index, std::u16string&& line, TrailingBlanks blanks) {
  line.resize(StoredLength(line, blanks));
  lines_.at(index) = std::move(line);
}

void LineBuffer::SaveToFile(const std::string& path, Unrepresentable unrepresentable, SixteenBit sixteenBit,
                            platform::Flush flush, platform::Placement placement) const {
  try {
    if (encoding_ == FileEncoding::Utf8) {
      WriteLines(path, lines_, {}, EncodeUtf8Piece, false, flush, placement);
      return;
    }
    const bool mayWiden = unrepresentable == Unrepresentable::SaveAsUtf16;
    const bool keepSixteenBit = encoding_ == FileEncoding::Utf16 && sixteenBit == SixteenBit::Keep;
    const platform::CodePage codePage = mayWiden ? platform::kFileCodePage : codePage_;
    const auto encode = [codePage](std::u16string_view piece, std::string& bytes) {
      return platform::EncodeAnsi(piece, bytes, codePage);
    };
    if (keepSixteenBit || !WriteLines(path, lines_, {}, encode, mayWiden, flush, placement)) {
      WriteLines(path, lines_, "\xFF\xFE", EncodeUtf16Piece, false, flush, placement);
    }
  } catch (const std::runtime_error& failure) {
    throw std::runtime_error("Could not write signature file " + path + ": " + failure.what());
  }
}

LineWriter::LineWriter(const std::string& path, const LineBuffer& loaded, SixteenBit sixteenBit,
                       platform::Flush flush, platform::Placement placement)
    : path_(path), codePage_(loaded.codePage_) {
  if (loaded.Encoding() == FileEncoding::Utf8) {
    form_ = Form::Utf8;
  } else if (loaded.Encoding() == FileEncoding::Utf16 && sixteenBit == SixteenBit::Keep) {
    form_ = Form::Utf16;
  }
  piece_.reserve(kPiece + 2);
  try {
    file_ = std::make_unique<platform::ReplacementFile>(path, flush, placement);
    if (form_ == Form::Utf16) file_->Write("\xFF\xFE");
  } catch (const std::runtime_error& failure) {
    Fail(failure);
  }
}

void LineWriter::Write(std::u16string_view line, TrailingBlanks blanks) {
  if (blanks == TrailingBlanks::Trim) {
    while (!line.empty() && line.back() <= u' ') line.remove_suffix(1);
  }
  if (!piece_.empty() && piece_.size() + line.size() > kPiece) {
    Put(piece_);
    piece_.clear();
  }
  // A line longer than a piece goes out in slices of it; a slice ends before a high
  // surrogate, so no pair is cut.
  while (line.size() > kPiece) {
    const std::size_t cut = line[kPiece - 1] >= 0xD800 && line[kPiece - 1] <= 0xDBFF ? kPiece - 1 : kPiece;
    Put(line.substr(0, cut));
    line.remove_prefix(cut);
  }
  piece_ += line;
  piece_ += u"\r\n";
}

void LineWriter::Commit() {
  Put(piece_);
  piece_.clear();
  try {
    file_->Commit();
  } catch (const std::runtime_error& failure) {
    Fail(failure);
  }
}

void LineWriter::Put(std::u16string_view text) {
  bytes_.clear();
  if (form_ == Form::Utf8) {
    EncodeUtf8Piece(text, bytes_);
  } else if (form_ == Form::Utf16) {
    EncodeUtf16Piece(text, bytes_);
  } else {
    platform::EncodeAnsi(text, bytes_, codePage_);
  }
  try {
    file_->Write(bytes_);
  } catch (const std::runtime_error& failure) {
    Fail(failure);
  }
}

void LineWriter::Fail(const std::runtime_error& failure) const {
  throw std::runtime_error("Could not write signature file " + path_ + ": " + failure.what());
}
