// LineBuffer: the list of lines that holds one signature file while it is rewritten.
// Its loading and saving rules decide the exact bytes of the rewritten file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/replacement_file.h"

// How the loaded file was encoded.
enum class FileEncoding {
  CodePage,  // 8-bit text in the file code page (platform::DecodeAnsi)
  Utf8,      // 8-bit text whose bytes above 127 (there are some) are all valid UTF-8
  Utf16      // 16-bit text
};

// Whether storing a line removes its trailing characters up to U+0020.
enum class TrailingBlanks { Trim, Keep };

// What saving does when the file's 8-bit encoding cannot hold a character.
enum class Unrepresentable {
  Substitute,  // write "?" in its place
  SaveAsUtf16  // save the whole file as UTF-16 little-endian after the mark FF FE
};

class LineBuffer {
 public:
  void Clear() {
    lines_.clear();
    encoding_ = FileEncoding::CodePage;
  }

  // Exchanges the lines held with `lines`, keeping the encoding the file was loaded in:
  // a rewrite that removes lines takes them out without a copy and saves the new ones
  // as it read the old.
  void SwapLines(std::vector<std::u16string>& lines) { lines_.swap(lines); }

  // Replaces the contents with the lines of the file at `path` (8-bit or 16-bit text,
  // told apart by its first two bytes; 8-bit text is UTF-8 when it holds bytes above
  // 127 that all form valid UTF-8, else the file code page). Throws std::runtime_error
  // when it cannot be read.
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

  // Writes every line followed by CR LF, as 8-bit text without a byte-order mark: UTF-8
  // when the file was read as UTF-8, else the file code page (a 16-bit file too). What
  // the code page cannot hold is handled as `unrepresentable` says. The old file is
  // replaced only once the new one is complete, and flushed to disk first unless
  // `flush` leaves that to the caller (platform::FlushTree); with Placement::Create the
  // file is new and written in place (see platform::ReplacementFile). Throws
  // std::runtime_error.
  void SaveToFile(const std::string& path, Unrepresentable unrepresentable = Unrepresentable::Substitute,
                  platform::Flush flush = platform::Flush::OnCommit,
                  platform::Placement placement = platform::Placement::Replace) const;

 private:
  std::vector<std::u16string> lines_;
  FileEncoding encoding_ = FileEncoding::CodePage;
};
