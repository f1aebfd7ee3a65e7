#include "main/template_path.h"

#include <filesystem>
#include <system_error>

#include "platform/file_system.h"
#include "platform/paths.h"
#include "text/ascii.h"

TemplateLocation SplitTemplatePath(const std::string& pathSwitchValue, char separator) {
  TemplateLocation location{pathSwitchValue, {}};
  if (!location.folder.empty() && location.folder.back() == separator) location.folder.pop_back();
  const auto cut = location.folder.find_last_of(std::string{separator, ':'});
  location.name = cut == std::string::npos ? location.folder : location.folder.substr(cut + 1);
  return location;
}

TemplateLocation DefaultTemplateLocation(const std::string& startDir) {
  return {startDir + "template", "template"};
}

namespace {

// The folder's absolute path with "." and ".." resolved and links of its existing part
// followed; the path as given, made absolute, when even that fails.
std::filesystem::path Resolved(const std::string& folder) {
  const std::filesystem::path path = platform::FileSystemPath(folder);
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::weakly_canonical(path, error);
  if (error) resolved = std::filesystem::absolute(path, error).lexically_normal();
  return resolved;
}

}  // namespace

bool FoldersOverlap(const std::string& a, const std::string& b) {
  const std::filesystem::path first = Resolved(a);
  const std::filesystem::path second = Resolved(b);
  auto x = first.begin();
  auto y = second.begin();
  for (; x != first.end() && y != second.end(); ++x, ++y) {
    if (x->empty() || y->empty()) break;  // a trailing separator ends the path
    if (!text::AsciiEqualIgnoringCase(platform::PathText(*x), platform::PathText(*y))) return false;
  }
  return true;
}

std::string TemplateLocation::File(const std::string& extension) const {
  return folder + platform::PathSeparator() + name + extension;
}
