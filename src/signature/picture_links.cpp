#include "signature/picture_links.h"

#include "signature/html_tag_walker.h"
#include "text/ascii.h"

namespace signature {

namespace {

bool Unreserved(char c) {
  return text::IsAsciiLetter(c) || text::IsAsciiDigit(c) || c == '-' || c == '.' || c == '_' || c == '~' ||
         c == '/';
}

// A URL with a scheme ("file:", "data:", "cid:", "http:") or a path from the root
// names its picture whatever the page's place.
bool IsRelative(std::string_view url) {
  if (url.empty() || url.front() == '/' || url.front() == '\\' || url.front() == '#') return false;
  const std::size_t colon = url.find(':');
  return colon == std::string_view::npos || url.find_first_of("/?#") < colon;
}

}  // namespace

std::string FolderUrl(const std::string& folder) {
  std::string path = folder;
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  if (path.back() != '/') path += '/';
  std::string url = "file://";
  constexpr char kHex[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < path.size(); ++i) {
    const char c = path[i];
    const bool drive = c == ':' && i == 2 && text::IsAsciiLetter(path[1]);
    if (Unreserved(c) || drive) {
      url += c;
    } else {
      const auto byte = static_cast<unsigned char>(c);
      url += '%';
      url += kHex[byte >> 4];
      url += kHex[byte & 15];
    }
  }
  return url;
}

// The page is read one byte a character: markup is ASCII, so the walker finds the
// same tags in the bytes of any ASCII-compatible encoding.
std::string WithAbsolutePictureLinks(std::string_view page, const std::string& folderUrl) {
  std::u16string wide(page.begin(), page.end());
  for (std::size_t i = 0; i < page.size(); ++i) wide[i] = static_cast<unsigned char>(page[i]);
  HtmlTagWalker walker;
  std::string result;
  result.reserve(page.size());
  std::size_t position = 0;
  while (position < wide.size()) {
    // A value starts at its first character (not the quote or a blank before it) and
    // runs to its closing quote, or past the blank that ends an unquoted one.
    const auto inValue = [&](std::size_t at, bool started) {
      const char c = page[at];
      return c != '"' && c != '\'' && c != '>' &&
             (started || (c != ' ' && c != '\t' && c != '\n' && c != '\r')) &&
             walker.InAttributeValue(u"img", u"src");
    };
    if (!inValue(position, false)) {
      result += page[position];
      walker.Next(wide, position, position + 1);
      continue;
    }
    const std::size_t start = position;
    while (position < wide.size() && inValue(position, true)) walker.Next(wide, position, position + 1);
    const std::string_view url = page.substr(start, position - start);
    if (IsRelative(url)) result += folderUrl;
    result += url;
  }
  return result;
}

}  // namespace signature
