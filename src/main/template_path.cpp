#include "main/template_path.h"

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
