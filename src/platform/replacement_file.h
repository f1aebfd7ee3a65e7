// Replacing a file's whole content so that nobody ever sees half of it.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace platform {

// The new content of one file, written to a temporary file in the same folder and put
// in place by one rename once it is complete and flushed to disk, so that a reader, a
// crash or a killed run leaves either the old file or the whole new one. The new file
// keeps the old one's permissions (POSIX mode; Windows attributes). The temporary file
// has the name TemporaryFileName gives (platform/leftovers.h) and is removed again when
// the object ends without Commit.
//
// Failures throw std::runtime_error carrying the system's reason only; callers say
// which file they were writing.
class ReplacementFile {
 public:
  // Creates the temporary file beside `target`.
  explicit ReplacementFile(const std::string& target);
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Appends `bytes` to the new content.
  void Write(std::string_view bytes);

  // Flushes the new content to disk and renames it over the target.
  void Commit();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
