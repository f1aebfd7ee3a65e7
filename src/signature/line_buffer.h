// LineBuffer: the list of lines that holds one signature file while it is rewritten.
// Its loading and saving rules decide the exact bytes of the rewritten file.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/replacement_file.h"
#include "platform/text.h"

// How the loaded file was encoded.
enum class FileEncoding {
  CodePage,  // 8-bit text in a code page (platform::DecodeAnsi), see LoadFromFile
  Utf8,      // 8-bit text whose bytes above 127 (there are some) are all valid UTF-8
  Utf16      // 16-bit text
};

// Whether storing a line removes its trailing characters up to U+0020.
enum class TrailingBlanks { Trim, Keep };

// How saving writes text that was not read as UTF-8 (which it writes as UTF-8 again).
enum class Unrepresentable {
  // In the code page it was read in (16-bit text: the file code page), "?" in place of a
  // character that code page lacks.
  Substitute,
  // In the file code page (whatever code page it was read in) when that holds every
  // character, else the whole file as UTF-16 little-endian after the mark FF FE: as a
  // reader that knows no declaration reads it, by the machine's code page or the mark.
  SaveAsUtf16
};

// How saving writes text that was read as 16-bit text.
enum class SixteenBit {
  Narrow,  // as 8-bit text, as Unrepresentable says
  Keep     // as UTF-16 little-endian after the mark FF FE
};

class LineBuffer {
 public:
  void Clear() {
    lines_.clear();
    encoding_ = FileEncoding::CodePage;
    codePage_ = platform::kFileCodePage;
  }

  // Exchanges the lines held with `lines`, keeping the encoding the file was loaded in:
  // a rewrite that removes lines takes them out without a copy and saves the new ones
  // as it read the old.
  void SwapLines(std::vector<std::u16string>& lines) { lines_.swap(lines); }

  // Replaces the contents with the lines of the file at `path` (8-bit or 16-bit text,
  // told apart by its first two bytes; 8-bit text is UTF-8 when it holds bytes above
  // 127 that all form valid UTF-8, else text of a code page: the one its first piece
  // declares by the form its extension gives (signature::DeclaredCodePage); for plain
  // text, which declares none, the one that the 8-bit web page of its name beside it
  // (acme.htm for acme.txt) declares, as a template's forms are saved together; else the
  // file code page). Throws std::runtime_error when it cannot be read.
  void LoadFromFile(const std::string& path);

  // The encoding of the file loaded last (CodePage after Clear).
  FileEncoding Encoding() const { return encoding_; }

  std::size_t Count() const { return lines_.size(); }
  const std::u16string& Get(std::size_t index) const { return lines_.at(index); }

  // Moves line `index` out, leaving it empty until it is stored again: a rewrite
  // expands each line without a copy of it beside it.
  std::u16string Take(std::size_t index);

  // Stores `line` as line `index`, by default without its trailing characters up to
  // U+0020.
  void Store(std::size_t index, const std::u16string& line, TrailingBlanks blanks = TrailingBlanks::Trim);
  void Store(std::size_t index, std::u16string&& line,  // the same, taking over `line`
             TrailingBlanks blanks = TrailingBlanks::Trim);

  // Writes every line followed by CR LF: as UTF-8 without a byte-order mark when the
  // file was read as UTF-8; as UTF-16 after FF FE when it was read as 16-bit text and
  // `sixteenBit` keeps it; else as 8-bit text as `unrepresentable` says. The old file is
  // replaced only once the new one is complete, and flushed to disk first unless
  // `flush` leaves that to the caller (platform::FlushTree); with Placement::Create the
  // file is new and written in place (see platform::ReplacementFile). Throws
  // std::runtime_error.
  void SaveToFile(const std::string& path, Unrepresentable unrepresentable = Unrepresentable::Substitute,
                  SixteenBit sixteenBit = SixteenBit::Narrow,
                  platform::Flush flush = platform::Flush::OnCommit,
                  platform::Placement placement = platform::Placement::Replace) const;

 private:
  friend class LineWriter;

  std::vector<std::u16string> lines_;
  FileEncoding encoding_ = FileEncoding::CodePage;
  platform::CodePage codePage_ = platform::kFileCodePage;  // of 8-bit text that is not UTF-8
};

// Writes a file's lines one at a time as LineBuffer::SaveToFile writes them for the
// buffer that read the file: a rewrite writes each line once it is filled, so the
// filled file is never held. Only where saving takes one pass (see OnePass).
class LineWriter {
 public:
  // Whether SaveToFile of `buffer` as `unrepresentable` says writes the lines once:
  // always but for text not read as UTF-8 that may have to be written again as UTF-16.
  static bool OnePass(const LineBuffer& buffer, Unrepresentable unrepresentable) {
    return unrepresentable == Unrepresentable::Substitute || buffer.Encoding() == FileEncoding::Utf8;
  }

  // Starts the new file `path` for lines in the encoding `loaded` read its file in, as
  // SaveToFile with Unrepresentable::Substitute and `sixteenBit` writes them (text read
  // as UTF-8 as UTF-8). Throws std::runtime_error, as every method does.
  LineWriter(const std::string& path, const LineBuffer& loaded, SixteenBit sixteenBit,
             platform::Flush flush = platform::Flush::OnCommit,
             platform::Placement placement = platform::Placement::Replace);

  // Writes `line` followed by CR LF, by default without its trailing characters up to
  // U+0020.
  void Write(std::u16string_view line, TrailingBlanks blanks = TrailingBlanks::Trim);

  // Completes the file (see platform::ReplacementFile::Commit); without it the new file
  // goes when the writer ends.
  void Commit();

 private:
  void Put(std::u16string_view text);
  [[noreturn]] void Fail(const std::runtime_error& failure) const;

  enum class Form { Utf8, Utf16, CodePage };
  std::string path_;
  std::unique_ptr<platform::ReplacementFile> file_;
  Form form_ = Form::CodePage;
  platform::CodePage codePage_ = platform::kFileCodePage;
  std::u16string piece_;  // text not written yet
  std::string bytes_;
};
