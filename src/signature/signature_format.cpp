#include "signature/signature_format.h"

#include <cstdint>

#include "platform/ascii.h"

namespace signature {

namespace {

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

void AppendAscii(std::u16string& out, const std::string& text) { out.append(text.begin(), text.end()); }

std::u16string AsWebPageText(std::u16string_view value) {
  std::u16string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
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
      default:
        break;
    }
    if (unit < 0x80) {
      out += unit;
      continue;
    }
    char32_t codePoint = unit;
    if (IsHighSurrogate(unit) && i + 1 < value.size() && IsLowSurrogate(value[i + 1])) {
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
  for (const char16_t unit : value) {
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

bool EndsWith(const std::string& path, const char* extension) {
  const std::string suffix(extension);
  return path.size() >= suffix.size() &&
         platform::AsciiEqualIgnoringCase(path.substr(path.size() - suffix.size()), suffix);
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
  return std::u16string(value);
}

}  // namespace signature
