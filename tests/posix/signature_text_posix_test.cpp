// Signature files on exact bytes: how a rewrite reads each 8-bit and 16-bit template,
// writes each value in the syntax of its file, and gives back every other byte as it
// was (Windows-1252 being the file code page of the POSIX build).
#include <gtest/gtest.h>

#include <map>

#include "signature/placeholders.h"
#include "signature/rewrite.h"
#include "support/temp_dir.h"

namespace {

const std::string kName =
    "Zo\xC3\xAB \xC5\x81ukasiewicz-Stra\xC3\x9F"
    "e";  // UTF-8
const std::string kMarkup = "Acme {UK} & R&D <x>";

// `text` (UTF-8 in the test source, ASCII and Latin-1 letters) as UTF-16 little-endian
// bytes after the mark FF FE.
std::string Utf16File(const std::u16string& text) {
  std::string out = "\xFF\xFE";
  for (const char16_t c : text) out += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  return out;
}

struct Case {
  const char* what;
  const char* file;  // its extension decides the form
  std::string before;
  std::string value;  // of every placeholder
  std::string after;
};

TEST(SignatureText, RewritingGivesTheseBytes) {
  const std::vector<Case> cases = {
      // Windows-1252 template: its byte E9 stays, values follow each form's rules.
      {"1252 web page", "a.htm", "<p>Caf\xE9 %v%</p>\n", kName,
       "<p>Caf\xE9 Zo&#235; &#321;ukasiewicz-Stra&#223;e</p>\r\n"},
      {"1252 rich text", "a.rtf", "{\\rtf1\\ansi\\ansicpg1252 Caf\\'e9 \xE9 %v%\\par}\n", kName,
       "{\\rtf1\\ansi\\ansicpg1252 Caf\\'e9 \xE9 Zo\\u235? \\u321?ukasiewicz-Stra\\u223?e\\par}\r\n"},
      {"1252 plain text, value in the code page", "a.txt", "Caf\xE9 %v%\n", "Zo\xC3\xAB",
       "Caf\xE9 Zo\xEB\r\n"},
      {"1252 plain text, value outside it", "a.txt", "Caf\xE9 %v%\n", kName,
       Utf16File(u"Café Zoë Łukasiewicz-Straße\r\n")},
      {"ASCII plain text is code page text", "a.txt", "%v%\n", "Zo\xC3\xAB", "Zo\xEB\r\n"},
      {"undefined 1252 bytes come back", "a.txt", "\x81\x8D\x8F\x90\x9D %v%\n", "x",
       "\x81\x8D\x8F\x90\x9D x\r\n"},
      // UTF-8 templates, with and without the mark, stay UTF-8.
      {"UTF-8 plain text", "a.txt", "Caf\xC3\xA9 %v%\n", kName, "Caf\xC3\xA9 " + kName + "\r\n"},
      {"UTF-8 mark and ASCII", "a.txt", "\xEF\xBB\xBF%v%\n", kName, "\xEF\xBB\xBF" + kName + "\r\n"},
      {"UTF-8 web page", "a.htm", "\xEF\xBB\xBF<p>\xE2\x82\xAC %v%</p>\n", kName,
       "\xEF\xBB\xBF<p>\xE2\x82\xAC Zo&#235; &#321;ukasiewicz-Stra&#223;e</p>\r\n"},
      {"bytes that are not all UTF-8", "a.txt", "Caf\xC3\xA9 \xE9\n", "", "Caf\xC3\xA9 \xE9\r\n"},
      // Values are text of their file, never its syntax.
      {"markup into a web page", "a.htm", "<p>%v%</p>\n", kMarkup,
       "<p>Acme {UK} &amp; R&amp;D &lt;x&gt;</p>\r\n"},
      {"markup into rich text", "a.rtf", "{\\b %v%}\n", kMarkup, "{\\b Acme \\{UK\\} & R&D <x>}\r\n"},
      {"markup into plain text", "a.txt", "%v%\n", kMarkup, "Acme {UK} & R&D <x>\r\n"},
      {"line breaks of a value in plain text", "a.txt", "[%v%]\n", "a\nb\rc", "[a\r\nb\r\nc]\r\n"},
      // Rich text keeps the blanks at its line ends; the other forms lose them.
      {"rich text keeps trailing blanks", "a.rtf", "Hello \nWorld\t\n", "", "Hello \r\nWorld  \r\n"},
      {"web page loses trailing blanks", "a.htm", "Hello \nWorld\t\n", "", "Hello\r\nWorld\r\n"},
      // Percent signs that enclose no name are text.
      {"percent signs in markup", "a.htm", "<table width=\"100%\"><td height=\"50%\">\n", "v",
       "<table width=\"100%\"><td height=\"50%\">\r\n"},
      {"percent then a placeholder", "a.htm", "100% %v%\n", "x", "100% x\r\n"},
      // 16-bit templates are saved as 8-bit code page text, plain text as 16-bit text
      // when the code page cannot hold it.
      {"16-bit web page", "a.htm", Utf16File(u"<p>Café %v%</p>\r\n"), kName,
       "<p>Caf\xE9 Zo&#235; &#321;ukasiewicz-Stra&#223;e</p>\r\n"},
      {"16-bit plain text in the code page", "a.txt", Utf16File(u"Café %v%\r\n"), "x", "Caf\xE9 x\r\n"},
      {"16-bit plain text outside it", "a.txt", Utf16File(u"\u0418\u0432\u0430\u043D %v%\n"), "x",
       Utf16File(u"\u0418\u0432\u0430\u043D x\r\n")},
  };
  for (const Case& c : cases) {
    TempDir folder;
    const std::string path = folder.sub(c.file);
    WriteFile(path, c.before);
    LineBuffer buffer;
    signature::RewriteFile(path, buffer, [&](const std::string&) { return c.value; });
    EXPECT_EQ(ReadFile(path), c.after) << c.what;
  }
}

// Whether 8-bit text is UTF-8 is decided over the whole file: a byte that is no UTF-8
// far beyond the first piece read makes all of it code page text, the UTF-8 sequences
// before it included, whose bytes therefore come back unchanged.
TEST(SignatureText, OneNonUtf8ByteLateInALargeFileMakesAllOfItCodePageText) {
  TempDir folder;
  const std::string path = folder.sub("big.txt");
  std::string before;
  std::string after;
  for (int i = 0; i < 20000; ++i) {
    before += "Caf\xC3\xA9 line\n";
    after += "Caf\xC3\xA9 line\r\n";
  }
  before += "\xE9 %v%\n";
  after += "\xE9 Zo\xEB\r\n";
  WriteFile(path, before);
  LineBuffer buffer;
  signature::RewriteFile(path, buffer, [&](const std::string&) { return std::string("Zo\xC3\xAB"); });
  EXPECT_EQ(buffer.Encoding(), FileEncoding::CodePage);
  EXPECT_EQ(ReadFile(path), after);
}

// A line far longer than the pieces files are read and written in comes back whole,
// in every encoding: no character is cut where a piece ends, not even a surrogate
// pair, and a value the code page cannot hold still turns the whole file to UTF-16.
TEST(SignatureText, LongSingleLinesComeBackWhole) {
  const std::string as(65535, 'a');  // 65535 units: a pair after them straddles 65536
  const std::string bs(140000, 'b');
  const std::string smiley = "\xF0\x9F\x98\x80";  // U+1F600 in UTF-8
  const std::u16string wideAs(as.begin(), as.end());
  const std::u16string wideBs(bs.begin(), bs.end());
  const std::vector<Case> cases = {
      {"UTF-8, a pair across the first piece end", "a.txt", as + smiley + bs + "%v%" + as + "\n",
       "Zo\xC3\xAB", as + smiley + bs + "Zo\xC3\xAB" + as + "\r\n"},
      {"code page web page", "a.htm", "\xE9" + bs + "%v%" + bs, "x", "\xE9" + bs + "x" + bs + "\r\n"},
      {"code page plain text, a value outside it", "a.txt", "\xE9" + bs + "%v%" + bs + "\r\n", kName,
       Utf16File(u"\u00E9" + wideBs + u"Zo\u00EB \u0141ukasiewicz-Stra\u00DFe" + wideBs + u"\r\n")},
      {"16-bit rich text", "a.rtf", Utf16File(wideAs + u"%v%" + wideBs), "x", as + "x" + bs + "\r\n"},
  };
  for (const Case& c : cases) {
    TempDir folder;
    const std::string path = folder.sub(c.file);
    WriteFile(path, c.before);
    LineBuffer buffer;
    signature::RewriteFile(path, buffer, [&](const std::string&) { return c.value; });
    EXPECT_TRUE(ReadFile(path) == c.after) << c.what;  // no dump of megabytes on failure
  }
}

}  // namespace
