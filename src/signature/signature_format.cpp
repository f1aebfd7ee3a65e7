#include "signature/signature_format.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "signature/html_tag_walker.h"
#include "text/ascii.h"

namespace signature {

namespace {

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Widens char by char without decoding, so `text` must be 7-bit; the callers pass only literals
// and decimal numbers.
void AppendAscii(std::u16string& out, const std::string& text) { out.append(text.begin(), text.end()); }

// The line break of each form: a value's own line breaks become it, so the file never
// holds a bare CR or LF from a value.
const char* LineBreakOf(SignatureFormat format) {
  switch (format) {
    case SignatureFormat::WebPage:
      return "<br>";
    case SignatureFormat::RichText:
      return "\\line ";
    case SignatureFormat::PlainText:
      break;
  }
  return "\r\n";
}

// If value[i] starts a line break (CR LF, CR or LF), appends the line break of `format`
// to `out`, moves `i` to the break's last character and returns true.
bool TakeLineBreak(std::u16string_view value, std::size_t& i, SignatureFormat format, std::u16string& out) {
  if (value[i] != u'\r' && value[i] != u'\n') return false;
  // Stopping on the LF lets the caller's ++i step past the pair, so CR LF gives one break and not
  // two.
  if (value[i] == u'\r' && i + 1 < value.size() && value[i + 1] == u'\n') ++i;
  AppendAscii(out, LineBreakOf(format));
  return true;
}

std::u16string AsWebPageText(std::u16string_view value) {
  std::u16string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (TakeLineBreak(value, i, SignatureFormat::WebPage, out)) continue;
    const char16_t unit = value[i];
    switch (unit) {
      case u'&':
        AppendAscii(out, "&amp;");
        continue;
      case u'<':
        AppendAscii(out, "&lt;");
        continue;
      case u'>':
        AppendAscii(out, "&gt;");
        continue;
      case u'"':
        AppendAscii(out, "&quot;");
        continue;
      case u'\'':
        AppendAscii(out, "&#39;");
        continue;
      default:
        break;
    }
    if (unit < 0x80) {
      out += unit;
      continue;
    }
    char32_t codePoint = unit;
    if (IsHighSurrogate(unit) && i + 1 < value.size() && IsLowSurrogate(value[i + 1])) {
      // Each half carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
      // written "&#128512;". The ++i consumes the low half, which would otherwise be written again
      // as U+FFFD.
      codePoint = 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (value[++i] - 0xDC00);
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      codePoint = 0xFFFD;  // a reference to a lone surrogate is no character
    }
    AppendAscii(out, "&#" + std::to_string(static_cast<unsigned long>(codePoint)) + ";");
  }
  return out;
}

std::u16string AsRichText(std::u16string_view value) {
  std::u16string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (TakeLineBreak(value, i, SignatureFormat::RichText, out)) continue;
    const char16_t unit = value[i];
    if (unit == u'\\' || unit == u'{' || unit == u'}') {
      out += u'\\';
      out += unit;
    } else if (unit < 0x80) {
      out += unit;
    } else {
      AppendAscii(out, "\\u" + std::to_string(static_cast<std::int16_t>(unit)) + "?");
    }
  }
  return out;
}

std::u16string AsPlainText(std::u16string_view value) {
  std::u16string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (!TakeLineBreak(value, i, SignatureFormat::PlainText, out)) out += value[i];
  }
  return out;
}

bool EndsWith(const std::string& path, const char* extension) {
  const std::string suffix(extension);
  // The size test comes first because a shorter path would wrap the subtraction and make substr
  // throw.
  return path.size() >= suffix.size() &&
         text::AsciiEqualIgnoringCase(path.substr(path.size() - suffix.size()), suffix);
}

// The labels of the WHATWG Encoding Standard for the code pages both builds read, by the
// Windows number of each, separated by blanks; ISO 8859-1, 8859-9 and 8859-11 are read
// as the Windows code pages that extend them, as browsers read them.
struct CodePageLabels {
  platform::CodePage codePage;
  std::string_view labels;
};
constexpr CodePageLabels kCodePageLabels[] = {
    {874, "dos-874 iso-8859-11 iso8859-11 iso885911 tis-620 windows-874"},
    {1250, "cp1250 windows-1250 x-cp1250"},
    {1251, "cp1251 windows-1251 x-cp1251"},
    {1252,
     "cp1252 cp819 csisolatin1 ibm819 iso-8859-1 iso-ir-100 iso8859-1 iso88591 iso_8859-1 "
     "iso_8859-1:1987 l1 latin1 windows-1252 x-cp1252"},
    {1253, "cp1253 windows-1253 x-cp1253"},
    {1254,
     "cp1254 csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 iso_8859-9:1989 l5 latin5 "
     "windows-1254 x-cp1254"},
    {1255, "cp1255 windows-1255 x-cp1255"},
    {1256, "cp1256 windows-1256 x-cp1256"},
    {1257, "cp1257 windows-1257 x-cp1257"},
    {1258, "cp1258 windows-1258 x-cp1258"},
    {28592, "csisolatin2 iso-8859-2 iso-ir-101 iso8859-2 iso88592 iso_8859-2 iso_8859-2:1987 l2 latin2"},
    {28593, "csisolatin3 iso-8859-3 iso-ir-109 iso8859-3 iso88593 iso_8859-3 iso_8859-3:1988 l3 latin3"},
    {28594, "csisolatin4 iso-8859-4 iso-ir-110 iso8859-4 iso88594 iso_8859-4 iso_8859-4:1988 l4 latin4"},
    {28595,
     "csisolatincyrillic cyrillic iso-8859-5 iso-ir-144 iso8859-5 iso88595 iso_8859-5 iso_8859-5:1988"},
    {28596,
     "arabic asmo-708 csiso88596e csiso88596i csisolatinarabic ecma-114 iso-8859-6 iso-8859-6-e "
     "iso-8859-6-i iso-ir-127 iso8859-6 iso88596 iso_8859-6 iso_8859-6:1987"},
    {28603, "iso-8859-13 iso8859-13 iso885913"},
    {28605, "csisolatin9 iso-8859-15 iso8859-15 iso885915 iso_8859-15 l9"},
};

bool IsLabelBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }

// The code page a charset label names, ASCII letter case and blanks around it aside.
std::optional<platform::CodePage> CodePageOfLabel(std::u16string_view label) {
  while (!label.empty() && IsLabelBlank(label.front())) label.remove_prefix(1);
  while (!label.empty() && IsLabelBlank(label.back())) label.remove_suffix(1);
  const auto same = [&](std::string_view known) {
    return std::equal(label.begin(), label.end(), known.begin(), known.end(), [](char16_t a, char b) {
      return text::AsciiLower(a) == static_cast<unsigned char>(b);
    });
  };
  for (const CodePageLabels& entry : kCodePageLabels) {
    for (std::size_t begin = 0; begin < entry.labels.size();) {
      const std::size_t end = std::min(entry.labels.find(' ', begin), entry.labels.size());
      if (same(entry.labels.substr(begin, end - begin))) return entry.codePage;
      begin = end + 1;
    }
  }
  return std::nullopt;
}

// Where "charset" stands in `tag` from `from` on, ASCII letter case aside; npos when nowhere.
std::size_t FindCharsetWord(std::u16string_view tag, std::size_t from) {
  constexpr std::u16string_view kWord = u"charset";
  for (std::size_t i = from; i + kWord.size() <= tag.size(); ++i) {
    if (std::equal(kWord.begin(), kWord.end(), tag.begin() + static_cast<std::ptrdiff_t>(i),
                   [](char16_t word, char16_t c) { return word == text::AsciiLower(c); }))
      return i;
  }
  return std::u16string_view::npos;
}

// The charset that the text of a <meta> tag names, as a browser finds it in the tag's
// charset or content attribute: "charset", blanks, "=", blanks, then a quoted value or
// one up to a blank, ";", a quote, "/" or ">".
std::optional<std::u16string_view> CharsetOfMeta(std::u16string_view tag) {
  for (std::size_t at = FindCharsetWord(tag, 0); at != std::u16string_view::npos;
       at = FindCharsetWord(tag, at + 1)) {
    std::size_t i = at + 7;
    while (i < tag.size() && IsLabelBlank(tag[i])) ++i;
    if (i == tag.size() || tag[i] != u'=') continue;
    ++i;
    while (i < tag.size() && IsLabelBlank(tag[i])) ++i;
    if (i < tag.size() && (tag[i] == u'"' || tag[i] == u'\'')) {
      const std::size_t end = tag.find(tag[i], i + 1);
      if (end == std::u16string_view::npos) return std::nullopt;
      return tag.substr(i + 1, end - i - 1);
    }
    const std::size_t end = std::min(tag.find_first_of(u" \t\n\r\f;\"'/>", i), tag.size());
    return tag.substr(i, end - i);
  }
  return std::nullopt;
}

std::optional<platform::CodePage> WebPageCodePage(std::string_view head) {
  // The markup is ASCII in every code page: each byte stands for itself.
  std::u16string page(head.size(), u'\0');
  std::transform(head.begin(), head.end(), page.begin(),
                 [](char byte) { return static_cast<char16_t>(static_cast<unsigned char>(byte)); });
  HtmlTagWalker walker;
  std::size_t position = 0;
  while (const std::optional<HtmlTag> tag = walker.Next(page, position)) {
    if (tag->closing) continue;
    if (tag->name == u"body") break;
    if (tag->name != u"meta") continue;
    const std::u16string_view text = std::u16string_view(page).substr(tag->begin, tag->end - tag->begin);
    if (const std::optional<std::u16string_view> charset = CharsetOfMeta(text))
      return CodePageOfLabel(*charset);
  }
  return std::nullopt;
}

// \ansicpgN, as a control word (its backslash not itself escaped).
std::optional<platform::CodePage> RichTextCodePage(std::string_view head) {
  constexpr std::string_view kWord = "\\ansicpg";
  for (std::size_t at = head.find(kWord); at != std::string_view::npos; at = head.find(kWord, at + 1)) {
    std::size_t backslashes = 0;
    while (backslashes < at && head[at - backslashes - 1] == '\\') ++backslashes;
    if (backslashes % 2 != 0) continue;
    platform::CodePage number = 0;
    std::size_t i = at + kWord.size();
    for (; i < head.size() && text::IsAsciiDigit(head[i]) && number < 100000; ++i) {
      number = number * 10 + static_cast<platform::CodePage>(head[i] - '0');
    }
    const bool known =
        std::find(std::begin(platform::kSingleByteCodePages), std::end(platform::kSingleByteCodePages),
                  number) != std::end(platform::kSingleByteCodePages);
    return known ? std::optional<platform::CodePage>(number) : std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

SignatureFormat FormatOfFile(const std::string& path) {
  if (EndsWith(path, ".htm")) return SignatureFormat::WebPage;
  if (EndsWith(path, ".rtf")) return SignatureFormat::RichText;
  return SignatureFormat::PlainText;
}

std::u16string InFileSyntax(std::u16string_view value, SignatureFormat format) {
  switch (format) {
    case SignatureFormat::WebPage:
      return AsWebPageText(value);
    case SignatureFormat::RichText:
      return AsRichText(value);
    case SignatureFormat::PlainText:
      break;
  }
  return AsPlainText(value);
}

std::optional<platform::CodePage> DeclaredCodePage(std::string_view head, SignatureFormat format) {
  switch (format) {
    case SignatureFormat::WebPage:
      return WebPageCodePage(head);
    case SignatureFormat::RichText:
      return RichTextCodePage(head);
    case SignatureFormat::PlainText:
      break;
  }
  return std::nullopt;
}

bool IsRichTextHeaderDestination(std::u16string_view word) {
  static constexpr std::u16string_view kHeader[] = {
      u"fonttbl",           u"colortbl", u"stylesheet", u"info",     u"listtable", u"revtbl",
      u"listoverridetable", u"rsidtbl",  u"generator",  u"xmlnstbl", u"filetbl",   u"latentstyles",
      u"themedata",         u"defchp",   u"defpap",     u"pgdsctbl", u"mmathPr",   u"datastore",
      u"colorschememapping"};
  return std::find(std::begin(kHeader), std::end(kHeader), word) != std::end(kHeader);
}

}  // namespace signature
