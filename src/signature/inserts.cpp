// A fragment is filled whole, as a template file would be, and only then cut down to
// its body: its conditional units and placeholders are found by the same rules as a
// template's, wherever they stand in the file.
#include "signature/inserts.h"

#include <algorithm>
#include <stdexcept>
#include <system_error>

#include "platform/file_operation.h"
#include "platform/file_system.h"
#include "platform/letter_case.h"
#include "platform/paths.h"
#include "signature/conditional_units.h"
#include "signature/html_tag_walker.h"
#include "signature/line_buffer.h"
#include "signature/plain_text.h"
#include "signature/user_photo.h"
#include "text/ascii.h"
#include "text/utf8.h"

namespace signature {

namespace {

std::vector<std::u16string> LinesOf(const LineBuffer& buffer) {
  std::vector<std::u16string> lines;
  for (std::size_t i = 0; i < buffer.Count(); ++i) lines.push_back(buffer.Get(i));
  return lines;
}

std::u16string Joined(const std::vector<std::u16string>& lines) {
  std::u16string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += u'\n';
    text += lines[i];
  }
  return text;
}

// The lines of `text`, without the blank ones at its start and end.
std::vector<std::u16string> SplitLines(std::u16string_view text) {
  std::vector<std::u16string> lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find(u'\n', start);
    lines.emplace_back(text.substr(start, end - start));
    if (end == std::u16string_view::npos) break;
    start = end + 1;
  }
  const auto blank = [](const std::u16string& line) {
    return std::all_of(line.begin(), line.end(), [](char16_t c) { return c == u' ' || c == u'\t'; });
  };
  while (!lines.empty() && blank(lines.back())) lines.pop_back();
  const auto first = std::find_if_not(lines.begin(), lines.end(), blank);
  lines.erase(lines.begin(), first);
  return lines;
}

// What the <body> of a page holds; the whole page when it has no body tag.
std::u16string_view PageBody(std::u16string_view page) {
  HtmlTagWalker walker;
  std::size_t position = 0;
  std::optional<std::size_t> begin, end;
  while (const std::optional<HtmlTag> tag = walker.Next(page, position)) {
    if (tag->name != u"body") continue;
    if (!tag->closing && !begin) begin = tag->end;
    if (tag->closing && begin) end = tag->begin;
  }
  if (!begin) return page;
  return page.substr(*begin, end.value_or(page.size()) - *begin);
}

// The control words of a rich text's first lines that set up the document as a whole.
bool IsDocumentWord(std::u16string_view word) {
  static constexpr std::u16string_view kWords[] = {
      u"rtf",     u"ansi",      u"mac",      u"pc",       u"pca",       u"ansicpg", u"deff",
      u"deflang", u"deflangfe", u"adeflang", u"viewkind", u"viewscale", u"uc",      u"deftab"};
  return std::find(std::begin(kWords), std::end(kWords), word) != std::end(kWords);
}

// The end of the group that opens at `open`.
std::size_t GroupEnd(std::u16string_view text, std::size_t open) {
  int depth = 0;
  for (std::size_t i = open; i < text.size(); ++i) {
    if (text[i] == u'\\') {
      ++i;
    } else if (text[i] == u'{') {
      ++depth;
    } else if (text[i] == u'}' && --depth == 0) {
      return i + 1;
    }
  }
  return text.size();
}

// What a rich-text document shows: after its opening "{\rtf1", the words that set up
// the document and its header groups (fonts, colours, styles, ...), up to its last "}".
// Text that is no document is taken whole.
std::u16string_view RichTextBody(std::u16string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || text[i] == u'\n')) ++i;
  if (text.substr(i, 5) != u"{\\rtf") return text;
  ++i;
  while (i < text.size()) {
    const char16_t c = text[i];
    if (c == u'\n' || c == u'\r') {
      ++i;
    } else if (c == u'\\' && i + 1 < text.size() && text::IsAsciiLetter(text[i + 1])) {
      std::size_t end = i + 1;
      while (end < text.size() && text::IsAsciiLetter(text[end])) ++end;
      if (!IsDocumentWord(text.substr(i + 1, end - i - 1))) break;
      if (end < text.size() && text[end] == u'-') ++end;
      while (end < text.size() && text::IsAsciiDigit(text[end])) ++end;
      if (end < text.size() && text[end] == u' ') ++end;
      i = end;
    } else if (c == u'{') {
      std::size_t word = i + 1;
      const bool starred = text.substr(word, 2) == u"\\*";
      if (starred) word += 2;
      std::size_t wordEnd = word + 1;
      while (wordEnd < text.size() && text::IsAsciiLetter(text[wordEnd])) ++wordEnd;
      if (!starred && (word >= text.size() || text[word] != u'\\' ||
                       !IsRichTextHeaderDestination(text.substr(word + 1, wordEnd - word - 1))))
        break;
      i = GroupEnd(text, i);
    } else {
      break;
    }
  }
  const std::size_t last = text.rfind(u'}');
  return text.substr(i, last == std::u16string_view::npos || last < i ? text.size() - i : last - i);
}

// `text` with each character beyond ASCII written as `format` refers to it.
std::u16string AsciiOnly(std::u16string_view text, SignatureFormat format) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c < 0x80) {
      out += c;
    } else if (format == SignatureFormat::RichText) {
      const std::string number = std::to_string(static_cast<std::int16_t>(c));
      out += u"\\u" + std::u16string(number.begin(), number.end()) + u"?";
    } else {
      char32_t code = c;
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
        code = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
      const std::string number = std::to_string(static_cast<std::uint32_t>(code));
      out += u"&#" + std::u16string(number.begin(), number.end()) + u";";
    }
  }
  return out;
}

std::u16string Lower(std::u16string_view text) {
  std::u16string lower(text);
  for (char16_t& c : lower) c = text::AsciiLower(c);
  return lower;
}

std::u16string Ascii16(std::string_view text) { return std::u16string(text.begin(), text.end()); }

// The first part of a relative URL ("pictures/a.png" gives "pictures"), its escapes
// undone; empty for a URL with a scheme or from the root.
std::string FirstFolderOf(std::u16string_view url) {
  const std::size_t slash = url.find_first_of(u"/\\");
  if (slash == std::u16string_view::npos || slash == 0) return {};
  const std::u16string_view part = url.substr(0, slash);
  if (part.find_first_of(u":?#") != std::u16string_view::npos) return {};
  std::string bytes;
  const auto hex = [](char16_t c) -> int {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < part.size(); ++i) {
    if (part[i] == u'%' && i + 2 < part.size() && hex(part[i + 1]) >= 0 && hex(part[i + 2]) >= 0) {
      bytes += static_cast<char>(hex(part[i + 1]) * 16 + hex(part[i + 2]));
      i += 2;
    } else {
      bytes += text::EncodeUtf8(std::u16string(1, part[i]), 0xFFFD);
    }
  }
  return bytes;
}

bool NamesOneOf(const std::string& name, const std::vector<std::string>& folders) {
  return !name.empty() && std::any_of(folders.begin(), folders.end(), [&](const std::string& folder) {
    return platform::EqualIgnoringCase(folder, name);
  });
}

// `page` with `prefix` before each reference into one of `folders`: the value of a
// src, href or background attribute whose first part names one.
std::u16string RelinkedPage(std::u16string_view page, const std::vector<std::string>& folders,
                            const std::u16string& prefix) {
  HtmlTagWalker walker;
  std::u16string result;
  result.reserve(page.size());
  std::size_t position = 0;
  const auto linking = [&] {
    const std::u16string_view attribute = walker.ValueAttribute();
    return attribute == u"src" || attribute == u"href" || attribute == u"background" ||
           attribute == u"lowsrc" || attribute == u"o:href";
  };
  while (position < page.size()) {
    const auto inValue = [&](std::size_t at, bool started) {
      const char16_t c = page[at];
      return c != u'"' && c != u'\'' && c != u'>' &&
             (started || (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r')) && linking();
    };
    if (!inValue(position, false)) {
      result += page[position];
      walker.Next(page, position, position + 1);
      continue;
    }
    const std::size_t start = position;
    while (position < page.size() && inValue(position, true)) walker.Next(page, position, position + 1);
    const std::u16string_view url = page.substr(start, position - start);
    if (NamesOneOf(FirstFolderOf(url), folders)) result += prefix;
    result += url;
  }
  return result;
}

// `text` (rich text) with `prefix` before each path into one of `folders` that follows a
// quote or a blank, as a linked picture's field names it.
std::u16string RelinkedRichText(std::u16string_view text, const std::vector<std::string>& folders,
                                const std::u16string& prefix) {
  std::u16string result(text);
  for (const std::string& folder : folders) {
    const std::u16string needle =
        Lower(InFileSyntax(text::DecodeUtf8Lenient(folder), SignatureFormat::RichText));
    for (std::size_t at = 0; at + needle.size() < result.size(); ++at) {
      if (at == 0 || (result[at - 1] != u'"' && result[at - 1] != u' ')) continue;
      const char16_t after = result[at + needle.size()];
      if (after != u'/' && after != u'\\') continue;
      if (Lower(std::u16string_view(result).substr(at, needle.size())) != needle) continue;
      result.insert(at, prefix);
      at += prefix.size() + needle.size();
    }
  }
  return result;
}

}  // namespace

InsertFragment::InsertFragment(std::string folder, const std::string& name) : folder_(std::move(folder)) {
  const std::string base = folder_ + platform::PathSeparator() + name;
  if (!platform::FileExists(base + ".htm"))
    throw std::runtime_error("Could not find insert file: " + base + ".htm");
  LineBuffer buffer;
  buffer.LoadFromFile(base + ".htm");
  page_ = LinesOf(buffer);
  if ((hasRichText_ = platform::FileExists(base + ".rtf"))) {
    buffer.Clear();
    buffer.LoadFromFile(base + ".rtf");
    richText_ = LinesOf(buffer);
  }
  if ((hasPlainText_ = platform::FileExists(base + ".txt"))) {
    buffer.Clear();
    buffer.LoadFromFile(base + ".txt");
    plainText_ = LinesOf(buffer);
  }
  std::error_code error;
  for (const platform::FolderEntry& entry : platform::ListFolder(folder_, error)) {
    if (entry.type == std::filesystem::file_type::directory) folders_.push_back(entry.name);
  }
  if (error) throw std::runtime_error("Could not list " + folder_ + ": " + error.message());
  std::sort(folders_.begin(), folders_.end());
}

std::vector<std::string> InsertFragment::PlaceholderNames() const {
  std::vector<std::string> names;
  for (const auto* lines : {&page_, &richText_, &plainText_}) {
    LineBuffer buffer;
    std::vector<std::u16string> copy = *lines;
    buffer.SwapLines(copy);
    for (std::string& name : signature::PlaceholderNames(buffer)) names.push_back(std::move(name));
  }
  return names;
}

bool InsertFragment::HasForm(SignatureFormat format) const {
  return format != SignatureFormat::RichText || hasRichText_;
}

std::vector<std::u16string> InsertFragment::Filled(SignatureFormat format, const PlaceholderResolver& resolve,
                                                   const std::string& folderReference, bool& present) const {
  present = HasForm(format);
  if (!present) return {};
  // Plain text without its own file is the text the filled page shows.
  const bool fromPage = format == SignatureFormat::PlainText && !hasPlainText_;
  const SignatureFormat read = fromPage ? SignatureFormat::WebPage : format;
  std::vector<std::u16string> lines = read == SignatureFormat::WebPage    ? page_
                                      : read == SignatureFormat::RichText ? richText_
                                                                          : plainText_;
  const PlaceholderResolver fill = [&](const std::string& name) {
    return IsPhotoAttribute(name) ? std::string() : resolve(name);
  };
  LineBuffer buffer;
  buffer.SwapLines(lines);
  RemoveEmptyConditionalUnits(buffer, read, [&](const std::string& name) { return fill(name).empty(); });
  const TrailingBlanks blanks =
      read == SignatureFormat::RichText ? TrailingBlanks::Keep : TrailingBlanks::Trim;
  for (std::size_t i = 0; i < buffer.Count(); ++i)
    buffer.Store(i, ExpandLine(buffer.Take(i), fill, read), blanks);
  if (fromPage) {
    std::vector<std::u16string> text = PlainTextOfPage(buffer);
    return SplitLines(Joined(text));
  }
  if (format == SignatureFormat::PlainText) return SplitLines(Joined(LinesOf(buffer)));
  const std::u16string whole = Joined(LinesOf(buffer));
  if (format == SignatureFormat::WebPage) {
    const std::u16string body = RelinkedPage(PageBody(whole), folders_, Ascii16(UrlEscaped(folderReference)));
    return SplitLines(AsciiOnly(body, format));
  }
  const std::u16string prefix = InFileSyntax(text::DecodeUtf8Lenient(folderReference), format);
  std::u16string_view text = RichTextBody(whole);  // its line ends are no text
  while (!text.empty() && text.front() == u'\n') text.remove_prefix(1);
  while (!text.empty() && text.back() == u'\n') text.remove_suffix(1);
  const std::u16string body = RelinkedRichText(text, folders_, prefix);
  return SplitLines(u"{" + AsciiOnly(body, format) + u"}");
}

void InsertFragment::CopyFolders(const std::string& destination) const {
  std::vector<std::string> sources;
  for (const std::string& folder : folders_) sources.push_back(folder_ + platform::PathSeparator() + folder);
  platform::CopyFiles(sources, destination);
}

void Inserts::Add(const std::string& name, const InsertFragment* fragment, std::string source) {
  byName_[text::AsciiLowerCase(name)] = Entry{fragment, std::move(source)};
}

bool Inserts::Names(std::string_view name) const {
  return byName_.count(text::AsciiLowerCase(std::string(name))) > 0;
}

const InsertFragment* Inserts::InForce(std::string_view name) const {
  const auto found = byName_.find(text::AsciiLowerCase(std::string(name)));
  return found == byName_.end() ? nullptr : found->second.fragment;
}

std::string Inserts::SourceOf(std::string_view name) const {
  const auto found = byName_.find(text::AsciiLowerCase(std::string(name)));
  return found == byName_.end() ? std::string() : found->second.source;
}

}  // namespace signature
