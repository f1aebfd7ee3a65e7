// UserValues: the values a signature is filled with for one directory entry. Each
// placeholder's value is looked for in one order (its /VALUE- switch, the directory,
// the defaults file) and resolved once per run, however many files and lines name it;
// the rewrite, the emptiness test of conditional units and the preview's lines all ask
// here.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "signature/user_photo.h"

class TDefaultsFile;
class TDirectory;
struct RunOptions;

class UserValues {
 public:
  // The entry is the one `directory` read (none when it found none). All three must
  // outlive this object.
  UserValues(const RunOptions& options, const TDirectory& directory, const TDefaultsFile& defaults);
  UserValues(const UserValues&) = delete;
  UserValues& operator=(const UserValues&) = delete;

  // The value of the placeholder `name` (UTF-8); empty when nothing gives one.
  const std::string& Value(const std::string& name);

  // Where Value finds the value: "/VALUE-", "directory", "defaults" or "empty". For a
  // photo placeholder, the directory's binary value counts.
  const char* Source(const std::string& name) const;

  // Reads the user's photo for each photo placeholder of `names` (by the same order as
  // any value) once; `warn` gets the text of a warning for each that is over the size
  // limit or no picture that can be read, which then counts as no photo.
  void ReadPhotos(const std::vector<std::string>& names, const std::function<void(const std::string&)>& warn);

  // The photo read for the photo placeholder `name`; null when the user has none.
  const signature::Picture* Photo(const std::string& name) const;

 private:
  const RunOptions& options_;
  const TDirectory& directory_;
  const TDefaultsFile& defaults_;
  std::unordered_map<std::string, std::string> values_;
  // The photos by lower-cased placeholder name.
  std::map<std::string, std::optional<signature::Picture>> photos_;
};
