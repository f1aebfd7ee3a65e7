/*
 * Picks a signature file's form from its extension and rewrites a value into that form's syntax.
 * InFileSyntax hands the value to one of three writers, which walk it one UTF-16 unit at a time
 * and first offer each position to TakeLineBreak; what that declines they escape or copy. No state
 * outlives a call. The result is not meant to go through again: a second web page pass turns
 * "&amp;" into "&amp;amp;".
 */
#include "signature/signature_format.h"

#include <cstdint>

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

}  // namespace signature
