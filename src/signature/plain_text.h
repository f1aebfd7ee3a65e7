// The plain-text signature of a template that brings none: the text a mail client shows
// of the filled web page, line by line, so that admins keep the web page and the rich
// text of a signature and Outlook still gets the plain text it inserts into plain-text
// messages.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "signature/line_buffer.h"

namespace signature {

// The lines (without their line ends) that the web page `page` shows as text, read as a
// browser reads it, its tags found by HtmlTagWalker:
// - left out: comments and declarations (so Word's conditional comments, while the
//   content between "<![if ...]>" and "<![endif]>" shows, as it does in a browser), the
//   content of <head>, script, style, title and the like, and pictures;
// - character references decoded (the named ones of kHtmlEntities, with or without
//   ";" as a browser reads them, and numeric ones), no-break spaces as blanks;
// - blanks and line ends collapsed into one blank, none at a line's start or end, as a
//   browser shows them outside <pre>, whose blanks and line ends stay;
// - each block element (p, div, li, tr, h1, table, ul, blockquote, ...) on lines of its
//   own, without blank lines between blocks: a blank line is one the page shows (a
//   paragraph of nothing but no-break spaces, two <br> in a row); none at the start
//   or end;
// - a table row with its cells side by side, two blanks between them, when every cell
//   but the last shows one line (a label beside its value: "Phone:  +44 20 7946 0000",
//   the last cell's further lines below), else the cells one below the other; cells
//   that show nothing (a picture, a spacer) are left out;
// - a link as its text, followed by its address in angle brackets when the address is
//   neither the text nor "mailto:" and the text ("Acme <https://acme.example>"; a
//   link without text: "<https://acme.example>"); a link within the page ("#top")
//   as its text alone.
std::vector<std::u16string> PlainTextOfPage(std::u16string_view page);

// The same for the page whose lines `page` holds.
std::vector<std::u16string> PlainTextOfPage(const LineBuffer& page);

// Writes the plain text of the filled web page that `page` holds as the new file `path`
// (in a staging folder; it must not exist yet; not flushed, see WriteRewrittenFile),
// saved as a rewrite saves plain text read in the page's encoding: UTF-8 (with the
// page's byte-order mark, if it has one) when the page is UTF-8, else in the file code
// page when that holds all of it, else as UTF-16 after its mark. `page` is used up: it
// holds the plain text afterwards. Throws std::runtime_error when it cannot be written.
void WritePlainTextFile(const std::string& path, LineBuffer& page);

// The plain text of a filled web page made from its lines as they are written (see
// WriteRewrittenFile), so that the filled page is never held for it.
class PlainTextOfLines {
 public:
  PlainTextOfLines();
  ~PlainTextOfLines();
  PlainTextOfLines(const PlainTextOfLines&) = delete;
  PlainTextOfLines& operator=(const PlainTextOfLines&) = delete;

  // Reads the page's next line.
  void Read(std::u16string_view line);

  // Writes the plain text of the lines read as WritePlainTextFile writes that of a page
  // that `page` read (its encoding decides); `page` holds the plain text afterwards.
  void WriteFile(const std::string& path, LineBuffer& page);

 private:
  struct Reader;
  std::unique_ptr<Reader> reader_;
};

}  // namespace signature
