#include "signature/picture_links.h"

#include "signature/html_tag_walker.h"
#include "signature/user_photo.h"
#include "text/ascii.h"
#include "text/utf16.h"
#include "text/utf8.h"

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
  return WithPictureLinks(page, [&](std::string_view url) { return folderUrl + std::string(url); });
}

std::string WithPictureLinks(std::string_view page,
                             const std::function<std::string(std::string_view url)>& relink) {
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
    if (IsRelative(url)) {
      result += relink(url);
    } else {
      result += url;
    }
  }
  return result;
}

namespace {

// `text` (ASCII or UTF-8) as UTF-16 little-endian bytes.
std::string Utf16Bytes(const std::string& text) {
  return text::EncodeUtf16LittleEndian(text::DecodeUtf8Lenient(text));
}

// Replaces each `from` that starts at a multiple of `step` (the unit of the text).
void ReplaceAll(std::string& bytes, const std::string& from, const std::string& to, std::size_t step) {
  if (from.empty() || from == to) return;
  std::size_t at = bytes.find(from);
  while (at != std::string::npos) {
    if (at % step != 0) {
      at = bytes.find(from, at + 1);
      continue;
    }
    bytes.replace(at, from.size(), to);
    at = bytes.find(from, at + to.size());
  }
}

}  // namespace

std::string WithRenamedCompanionLinks(std::string_view page, const std::string& from, const std::string& to) {
  std::string bytes(page);
  const std::string folder = from + "_files/";
  const std::string target = UrlEscaped(to + "_files/");
  const bool wide = bytes.starts_with("\xFF\xFE");
  for (const std::string& written : {folder, UrlEscaped(folder)}) {
    if (wide) {
      ReplaceAll(bytes, Utf16Bytes(written), Utf16Bytes(target), 2);
    } else {
      ReplaceAll(bytes, written, target, 1);
    }
  }
  return bytes;
}

}  // namespace signature
