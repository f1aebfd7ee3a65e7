// Where the template of an update run lies, told from the /PATH switch.
#pragma once

#include <string>

// The template folder and the template's (and signature's) name.
struct TemplateLocation {
  std::string folder;  // no trailing separator
  std::string name;

  // The template's file of the form `extension` (".htm"): <folder><separator><name><extension>.
  std::string File(const std::string& extension) const;

  bool operator==(const TemplateLocation&) const = default;
};

// The location named by the value of /PATH: one trailing `separator` is dropped, and
// the name is what follows the last `separator` or ":" ("c:\sig\acme\" gives the folder
// "c:\sig\acme" and the name "acme"; "c:acme" gives "acme").
TemplateLocation SplitTemplatePath(const std::string& pathSwitchValue, char separator);

// The location when /PATH is not given: the folder "template" next to the program.
TemplateLocation DefaultTemplateLocation(const std::string& startDir);

// Whether the two folders are the same folder or one lies inside the other, once "."
// and ".." and the links of their existing parts are resolved; ASCII letter case aside,
// as Windows compares names. Neither folder needs to exist.
bool FoldersOverlap(const std::string& a, const std::string& b);
