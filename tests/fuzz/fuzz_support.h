// What the fuzz targets share: a check that ends the run when a property fails (so
// that libFuzzer keeps the input as a reproducer), and a throwaway folder for the
// targets that work on files.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

// Ends the process with a message when `holds` is false; libFuzzer then saves the
// input that broke the property.
inline void Require(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "Property failed: %s\n", property);
  std::abort();
}

// A folder below the system's temporary folder ($TMPDIR), made on first use and
// removed with its contents when the process ends normally.
class ThrowawayFolder {
 public:
  ThrowawayFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pennrove-fuzz-XXXXXX").string();
    Require(mkdtemp(pattern.data()) != nullptr, "a throwaway folder can be made");
    path_ = pattern;
  }
  ~ThrowawayFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  ThrowawayFolder(const ThrowawayFolder&) = delete;
  ThrowawayFolder& operator=(const ThrowawayFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// Replaces the file at `path` with the bytes data[0, size).
inline void WriteBytes(const std::filesystem::path& path, const std::uint8_t* data, std::size_t size) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  file.close();
  Require(static_cast<bool>(file), "the input can be written to a file");
}

// The whole file at `path`.
inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  Require(static_cast<bool>(file), "a written file can be read");
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}
