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
//
// With Flush::ByCaller the content is not flushed at Commit: the caller flushes the
// folder it lands in at once with the rest of that folder (FlushTree, before anything
// of it goes live), one pass in place of a wait per file.
enum class Flush { OnCommit, ByCaller };

// With Placement::Create the target is a new file in a folder that nobody reads yet (a
// staging folder, which goes live whole): it is written in place, with no temporary
// file beside it, and removed again when the object ends without Commit. It must not
// exist yet.
enum class Placement { Replace, Create };

class ReplacementFile {
 public:
  // Creates the temporary file beside `target` (Placement::Create: `target` itself).
  explicit ReplacementFile(const std::string& target, Flush flush = Flush::OnCommit,
                           Placement placement = Placement::Replace);
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Appends `bytes` to the new content.
  void Write(std::string_view bytes);

  // Flushes the new content to disk (unless Flush::ByCaller) and renames it over the
  // target (Placement::Create: closes it).
  void Commit();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
