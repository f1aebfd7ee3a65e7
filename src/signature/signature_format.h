// The three forms of a signature and how an inserted value is written in each, so that
// a value is always text in its file's own syntax and never markup or rich-text code.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/text.h"

namespace signature {

enum class SignatureFormat {
  WebPage,   // .htm
  RichText,  // .rtf
  PlainText  // .txt, and any other file
};

// The form of the file at `path`, by its extension (letter case ignored).
SignatureFormat FormatOfFile(const std::string& path);

// `value` written as text of `format`:
// - every line break of the value (CR LF, CR or LF) as the form's own: "<br>" on a web
//   page, "\line " in rich text, CR LF in plain text, so no bare CR or LF is written;
// - web page: "&", "<", ">", '"' and "'" as "&amp;", "&lt;", "&gt;", "&quot;", "&#39;"
//   (so a value breaks out of no attribute, quoted either way), every other
//   character above U+007F as a numeric reference ("&#321;"), which a browser reads the
//   same whatever charset the page declares; a surrogate pair is one reference;
// - rich text: "\", "{" and "}" after a backslash, every character above U+007F as
//   "\uN?" with N the signed 16-bit code unit (a surrogate pair as two), so the file
//   stays 7-bit;
// - plain text: as it is apart from its line breaks.
std::u16string InFileSyntax(std::u16string_view value, SignatureFormat format);

// Whether `word` (a control word without its backslash) is a destination of a rich-text
// document's header, such as the font and colour tables, which always stay and show
// nothing.
bool IsRichTextHeaderDestination(std::u16string_view word);

// The code page that `head`, the first bytes of an 8-bit file of `format`, declares for
// the file, when it is one of platform::kSingleByteCodePages:
// - web page: the charset of the first <meta> tag before <body> that names one, as its
//   charset attribute or in its content ("text/html; charset=windows-1250"), by the
//   labels the WHATWG Encoding Standard gives these code pages, as browsers read them
//   ("iso-8859-1" is Windows-1252, "iso-8859-9" Windows-1254), apart from the names of
//   ASCII, which say nothing of the bytes above 127;
// - rich text: the first \ansicpgN;
// - plain text: none.
std::optional<platform::CodePage> DeclaredCodePage(std::string_view head, SignatureFormat format);

}  // namespace signature
