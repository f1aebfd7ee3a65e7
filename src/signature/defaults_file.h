// The defaults file "Pennrove.ini": fallback values for placeholders that neither the
// command line nor the directory settles, from its section "DefaultValues".
#pragma once

#include <string>

class TDefaultsFile {
 public:
  explicit TDefaultsFile(std::string path);

  // The value of `name` in section "DefaultValues", or the empty text. Never fails;
  // the file need not exist.
  std::string Read(const std::string& name) const;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};
