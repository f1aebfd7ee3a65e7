// LineBuffer: the list of lines that holds one signature file while it is rewritten.
// Its loading and saving rules decide the exact bytes of the rewritten file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class LineBuffer {
 public:
  void Clear() { lines_.clear(); }

  // Replaces the contents with the lines of the file at `path` (8-bit or 16-bit text,
  // told apart by its first two bytes). Throws std::runtime_error when it cannot be read.
  void LoadFromFile(const std::string& path);

  std::size_t Count() const { return lines_.size(); }
  const std::u16string& Get(std::size_t index) const { return lines_.at(index); }

  // Stores `line` as line `index`, without its trailing characters up to U+0020.
  void Store(std::size_t index, const std::u16string& line);
  void Store(std::size_t index, std::u16string&& line);  // the same, taking over `line`

  // Writes every line followed by CR LF, as 8-bit text without a byte-order mark. The
  // old file is replaced only once the new one is complete. Throws std::runtime_error.
  void SaveToFile(const std::string& path) const;

 private:
  std::vector<std::u16string> lines_;
};
