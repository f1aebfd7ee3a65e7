// A throwaway folder for one test, removed with everything in it when the test ends.
#pragma once

#include <filesystem>
#include <string>

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The folder as the program's 8-bit text, without a trailing separator.
  std::string str() const { return path_.string(); }
  // path / relative, as 8-bit text, every separator in the platform's own form (so
  // "sigs/acme" reads "sigs\\acme" on Windows).
  std::string sub(const std::string& relative) const { return (path_ / relative).make_preferred().string(); }

 private:
  std::filesystem::path path_;
};

// Writes `bytes` to `path`, creating its folder. Reads a whole file ("" when missing).
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);
