// Conditional placeholders on exact bytes: a rewrite removes the unit around %?name%
// when the value is empty (the line, the rich-text paragraph, the enclosing p, li, div
// or table row, and the row of a table cell that this leaves showing nothing) and
// otherwise fills it in like %name%, whatever the file's line ends and encoding
// (Windows-1252 being the file code page of the POSIX build).
#include <gtest/gtest.h>

#include <map>

#include "signature/line_buffer.h"
#include "signature/placeholders.h"
#include "signature/rewrite.h"
#include "support/temp_dir.h"

namespace {

// `text` (ASCII and Latin-1 letters) as UTF-16 little-endian bytes after the mark FF FE.
std::string Utf16File(const std::u16string& text) {
  std::string out = "\xFF\xFE";
  for (const char16_t c : text) out += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  return out;
}

// The user's values: "mobile" and "fax" are empty, as is every unknown name.
const std::map<std::string, std::string> kValues = {{"name", "Jane"}, {"title", "Engineer"}};

std::string Rewrite(const std::string& file, const std::string& before) {
  TempDir folder;
  const std::string path = folder.sub(file);
  WriteFile(path, before);
  LineBuffer buffer;
  signature::RewriteFile(path, buffer, [&](const std::string& name) {
    const auto found = kValues.find(name);
    return found == kValues.end() ? std::string() : found->second;
  });
  return ReadFile(path);
}

struct Case {
  const char* what;
  const char* file;  // its extension decides the form
  std::string before;
  std::string after;
};

// `text` with every LF as CR LF.
std::string WithCrLf(const std::string& text) {
  std::string out;
  for (const char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// Rows of a signature table as Word saves it: a label cell and a value cell, each a
// paragraph that Word closes with <o:p></o:p>.
std::string WordRow(const std::string& label, const std::string& value) {
  return " <tr style='mso-yfti-irow:0'>\n"
         "  <td width=76 valign=top style='width:2.0cm;padding:0cm 5.4pt 0cm 5.4pt'>\n"
         "  <p class=MsoNormal><span lang=EN-GB style='font-size:9.0pt;color:#595959'>" +
         label +
         "<o:p></o:p></span></p>\n"
         "  </td>\n"
         "  <td width=218 valign=top style='width:163.4pt;padding:0cm 5.4pt 0cm 5.4pt'>\n" +
         value +
         "  </td>\n"
         " </tr>\n";
}

std::string WordParagraph(const std::string& text) {
  return "  <p class=MsoNormal><span lang=EN-GB style='font-size:9.0pt'>" + text + "<o:p></o:p></span></p>\n";
}

const std::string kWordTable =
    "<table class=MsoTableGrid border=0 cellspacing=0 cellpadding=0\n"
    " style='border-collapse:collapse;border:none;mso-yfti-tbllook:1184'>\n";

TEST(ConditionalPlaceholders, RewritingGivesTheseBytes) {
  // A logo cell beside one cell of name and title lines, as Word saves it.
  const std::string logoCell =
      "  <td width=100 valign=top style='width:75.0pt;padding:0cm 5.4pt 0cm 5.4pt'>\n"
      "  <p class=MsoNormal><span style='mso-no-proof:yes'><!--[if gte vml 1]><v:shape "
      "id=\"Picture_x0020_1\"\n"
      "   style='width:60pt;height:30pt'><v:imagedata src=\"a_files/image001.png\" o:title=\"\"/>\n"
      "  </v:shape><![endif]--><![if !vml]><img width=80 height=40 src=\"a_files/image002.png\"\n"
      "  v:shapes=\"Picture_x0020_1\"><![endif]></span><o:p></o:p></p>\n"
      "  </td>\n"
      "  <td width=300 valign=top style='width:225.0pt;padding:0cm 5.4pt 0cm 5.4pt'>\n";
  const std::string nameLine =
      "  <p class=MsoNormal><b><span lang=EN-GB style='font-size:10.0pt'>%name%<o:p></o:p></span></b></p>\n";
  const std::vector<Case> cases = {
      // Plain text: the line goes, with its line end, at the start, middle or end.
      {"lines, LF", "a.txt", "Jane\nMobile: %?mobile%\nTitle: %?title%\n", "Jane\r\nTitle: Engineer\r\n"},
      {"first line, CR LF", "a.txt", "Mobile: %?mobile%\r\nJane\r\n", "Jane\r\n"},
      {"last line, CR, no final line end", "a.txt", "Jane\rFax: %?fax%", "Jane\r\n"},
      {"every line goes", "a.txt", "%?fax%\n%?mobile%\n", ""},
      {"the last two lines go", "a.txt", "Jane\n%?fax%\n%?mobile%\n", "Jane\r\n"},
      {"the last two units go", "a.htm", "<p>%name%</p>\n<p><img\nsrc=\"%?fax%\"></p>\n<p>%?mobile%</p>\n",
       "<p>Jane</p>\r\n"},
      {"next to plain placeholders", "a.txt", "%name% %?mobile%\n%?title% %name% %mobile%\n",
       "Engineer Jane\r\n"},
      {"one empty of several", "a.txt", "x\n%?title%, %?mobile%\n", "x\r\n"},
      {"not conditional placeholders", "a.txt", "100%?% %?title% %?a b% %?%\n",
       "100%?% Engineer %?a b% %?%\r\n"},
      {"a percent before the mark", "a.txt", "50% %?fax%\n5%?title%\n", "5Engineer\r\n"},
      {"16-bit plain text", "a.txt", Utf16File(u"Zoë\r\nFax: %?fax%\r\n%?title%\r\n"),
       "Zo\xEB\r\nEngineer\r\n"},
      // Web page: the innermost p, li, div or row, however many lines it spans.
      {"Word paragraphs", "a.htm",
       "<p class=MsoNormal><span style='font-size:9.0pt'>%name%<o:p></o:p></span></p>\n"
       "<P class=MsoNormal><span\nstyle='font-size:9.0pt'>Mobile: <span class=Grey>%?mobile%</span>"
       "<o:p></o:p></span></p>\n"
       "<p class=MsoNormal>Title: %?title%<o:p></o:p></p>\n",
       "<p class=MsoNormal><span style='font-size:9.0pt'>Jane<o:p></o:p></span></p>\r\n"
       "<p class=MsoNormal>Title: Engineer<o:p></o:p></p>\r\n"},
      {"table row", "a.htm",
       "<table width=\"100%\"><tr><td>Mobile:</td><td>%?mobile%</td></tr>\n"
       "<TR><td>Title:</td><td>%?title%</td></tr></table>\n",
       "<table width=\"100%\">\r\n<TR><td>Title:</td><td>Engineer</td></tr></table>\r\n"},
      // A paragraph that leaves its table cell showing nothing takes the cell's row.
      {"Word's table: an emptied value cell", "a.htm",
       kWordTable + WordRow("Mobile:", WordParagraph("%?mobile%")) +
           WordRow("Title:", WordParagraph("%?title%")) + "</table>\n",
       WithCrLf(kWordTable + WordRow("Title:", WordParagraph("Engineer")) + "</table>\n")},
      {"Word's table: what Word leaves beside the paragraph", "a.htm",
       kWordTable +
           WordRow("Fax:", "  &nbsp;<span lang=EN-GB style='font-size:9.0pt'></span>\n" +
                               WordParagraph("%?fax%<![if !supportLineBreakNewLine]><br\n"
                                             "  style='mso-special-character:line-break'>\n"
                                             "  <![endif]>") +
                               WordParagraph("<o:p>&nbsp;</o:p>") + "  <!-- Fax -->\n") +
           "</table>\n",
       WithCrLf(kWordTable + "</table>\n")},
      {"Word's table: the cell keeps other lines", "a.htm",
       kWordTable + " <tr>\n" + logoCell + nameLine + WordParagraph("%?fax%") + WordParagraph("%?title%") +
           "  </td>\n </tr>\n</table>\n",
       WithCrLf(kWordTable + " <tr>\n" + logoCell +
                "  <p class=MsoNormal><b><span lang=EN-GB "
                "style='font-size:10.0pt'>Jane<o:p></o:p></span></b></p>\n" +
                WordParagraph("Engineer") + "  </td>\n </tr>\n</table>\n")},
      {"a cell that keeps a picture or text keeps its row", "a.htm",
       "<table><tr><td><p>%?fax%</p><img src=a.png></td></tr>\n<tr><td><p>%?fax%</p>x</td></tr>\n"
       "<tr><td><p>%?fax%</p> <3</td></tr></table>\n",
       "<table><tr><td><img src=a.png></td></tr>\r\n<tr><td>x</td></tr>\r\n<tr><td> "
       "<3</td></tr></table>\r\n"},
      {"list item", "a.htm", "<ul>\n<li>%name%</li>\n  <li>Fax: %?fax%</li>\n</ul>\n",
       "<ul>\r\n<li>Jane</li>\r\n</ul>\r\n"},
      {"innermost element only", "a.htm", "<DIV class=x>\n<p>Fax: %?fax%</p>\n<p>%?title%</p></div>\n",
       "<DIV class=x>\r\n<p>Engineer</p></div>\r\n"},
      {"div with a paragraph inside", "a.htm", "<div>%?fax%<p>A</p>\n</div><p>B</p>\n", "<p>B</p>\r\n"},
      {"unclosed paragraphs", "a.htm", "<body><p>A<p>Fax: %?fax%<p>B</body>\n", "<body><p>A<p>B</body>\r\n"},
      {"no enclosing element: the line", "a.htm", "<body>\nFax: %?fax%<br>\n</body>\n",
       "<body>\r\n</body>\r\n"},
      {"markup in a comment is no element", "a.htm", "<p>A<!-- </p> -->%?fax%</p>\n<p>B</p>\n",
       "<p>B</p>\r\n"},
      {"markup a browser reads as no element", "a.htm",
       "<p>%name%</p>\n<div>A<p.x>Fax: %?fax%</p.x>B</div>\n"
       "<div>C<p><a title=\"</p>\">Fax: %?fax%</a></p>D</div>\n"
       "<p>E<script>if (a <p) f();</script>Fax: %?fax%</p>\n<p>%?title%</p>\n",
       "<p>Jane</p>\r\n<div>CD</div>\r\n<p>Engineer</p>\r\n"},
      {"quotes and comments end where a browser ends them", "a.htm",
       "<p class=a'b>Fax: %?fax%</p>\n<p>A<!-->Mobile: %?mobile%</p>\n<p>%name%</p>\n", "<p>Jane</p>\r\n"},
      {"16-bit web page", "a.htm", Utf16File(u"<p>Zoë</p>\r\n<p>%?mobile%</p>\r\n"),
       Utf16File(u"<p>Zoë</p>\r\n")},
      // Rich text: the paragraph; the header groups stay, braces stay balanced.
      {"paragraphs after the header", "a.rtf",
       "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}\n"
       "\\pard\\f0 Mobile: %?mobile%\\par\n"
       "%name%\\par\n"
       "Fax: %?fax%\\par\n"
       "Title: %?title%\\par\n"
       "}\n",
       "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}{\\colortbl;\\red0\\green0\\blue0;}\r\n"
       "Jane\\par\r\n"
       "Title: Engineer\\par\r\n"
       "}\r\n"},
      {"paragraphs on one line, the last without \\par", "a.rtf",
       "{\\rtf1 A\\par {\\b Fax:} %?fax%\\par B\\pard\\par Mobile %?mobile%}\n",
       "{\\rtf1 A\\par B\\pard\\par }\r\n"},
      {"a \\par inside a group", "a.rtf", "{\\rtf1 A\\par {\\i Fax: %?fax%\\par }B\\par}\n",
       "{\\rtf1 A\\par {}B\\par}\r\n"},
      {"a placeholder in the header", "a.rtf", "{\\rtf1{\\info{\\title %?fax%}}A\\par}\n",
       "{\\rtf1{\\info{\\title }}A\\par}\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Rewrite(c.file, c.before), c.after) << c.what;
}

// Many units on one line: each kept placeholder is filled in, and one empty among them
// takes the line.
TEST(ConditionalPlaceholders, ManyOnOneLineAreHandledLikeFew) {
  std::string kept;
  std::string filled;
  for (int i = 0; i < 5000; ++i) {
    kept += "<td>%?title%</td>";
    filled += "<td>Engineer</td>";
  }
  const std::string withEmpty = kept + "<td>%?fax%</td>" + kept;
  for (const char* file : {"a.txt", "a.htm"}) {
    SCOPED_TRACE(file);
    EXPECT_EQ(Rewrite(file, "Jane\n" + kept + "\nEnd\n"), "Jane\r\n" + filled + "\r\nEnd\r\n");
    EXPECT_EQ(Rewrite(file, "Jane\n" + withEmpty + "\nEnd\n"), "Jane\r\nEnd\r\n");
  }
}

// The one directory search asks for the names of conditional placeholders too.
TEST(ConditionalPlaceholders, TheirNamesAreAmongThoseToResolve) {
  TempDir folder;
  const std::string path = folder.sub("a.htm");
  WriteFile(path, "<p>%?mobile% 100%?% %title%</p>\n<p>5%?fax%</p>\n");
  LineBuffer buffer;
  EXPECT_EQ(signature::PlaceholderNames(path, buffer), (std::vector<std::string>{"mobile", "title", "fax"}));
}

}  // namespace
