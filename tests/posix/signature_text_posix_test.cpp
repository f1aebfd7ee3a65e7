// Signature files on exact bytes: how a rewrite reads each 8-bit and 16-bit template,
// in the code page it declares, writes each value in the syntax of its file, and gives
// back every other byte as it was (Windows-1252 being the file code page of the POSIX
// build).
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

// `text` (no character above U+FFFF) as UTF-16 little-endian bytes after the mark FF FE.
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
      // A 16-bit web page stays 16-bit, as its declaration says; 16-bit plain text
      // becomes code page text when the code page holds it.
      {"16-bit web page", "a.htm", Utf16File(u"<p>Café %v%</p>\r\n"), kName,
       Utf16File(u"<p>Café Zo&#235; &#321;ukasiewicz-Stra&#223;e</p>\r\n")},
      {"Word's Unicode web page", "a.htm",
       Utf16File(
           u"<html>\r\n<head>\r\n<meta http-equiv=Content-Type content=\"text/html; charset=unicode\">\r\n"
           u"</head>\r\n<body lang=PL>\r\n<p class=MsoNormal>Dział Sprzedaży, Łódź<br>\r\n%v%</p>\r\n"),
       "\xC5\x81\xC3\xB3"
       "d\xC5\xBA",  // Łódź
       Utf16File(
           u"<html>\r\n<head>\r\n<meta http-equiv=Content-Type content=\"text/html; charset=unicode\">\r\n"
           u"</head>\r\n<body lang=PL>\r\n<p class=MsoNormal>Dział Sprzedaży, Łódź<br>\r\n"
           u"&#321;&#243;d&#378;</p>\r\n")},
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

// An 8-bit template is read in the code page it declares, whatever the machine's: a web
// page by its <meta> charset, rich text by its \ansicpg, plain text by the declaration
// of the web page of its name beside it. The page and the rich text are written back in
// that code page (their values being 7-bit), plain text in the file code page when it
// holds all of it, else as UTF-16, which every reader reads without a declaration.
TEST(SignatureText, EachTemplateIsReadInTheCodePageItDeclares) {
  const std::string meta1250 = "<meta http-equiv=Content-Type content=\"text/html; charset=windows-1250\">\n";
  const std::string polish1250 =
      "Dzia\xB3 Sprzeda\xBFy, \xA3\xF3"
      "d\x9F \x8F";  // ... Ź
  const std::u16string polish = u"Dział Sprzedaży, Łódź Ź";
  const std::string lodz =
      "\xC5\x81\xC3\xB3"
      "d\xC5\xBA";  // Łódź in UTF-8
  struct Declared {
    const char* what;
    const char* file;
    std::string page;  // a.htm beside it, unless the file is a.htm itself; "" for none
    std::string before;
    std::string value;
    std::u16string lastLine;  // the file's last line as the rewrite holds it
    std::string after;        // "": the bytes before, each line end a CR LF
  };
  const std::vector<Declared> cases = {
      {"1250 web page", "a.htm", "", meta1250 + "<p>" + polish1250 + " %v%</p>\n", lodz,
       u"<p>" + polish + u" &#321;&#243;d&#378;</p>",
       meta1250.substr(0, meta1250.size() - 1) + "\r\n<p>" + polish1250 + " &#321;&#243;d&#378;</p>\r\n"},
      {"1250 web page, HTML5 declaration", "a.htm", "",
       "<!DOCTYPE html><html><head><META CHARSET='Windows-1250'></head>\n<p>" + polish1250 + "</p>\n", "",
       u"<p>" + polish + u"</p>", ""},
      {"ISO 8859-2 web page by another label", "a.htm", "",
       "<meta content=\"text/html; charset = latin2\" http-equiv=\"Content-Type\">\n<p>\xB3\xF3"
       "d\xBC</p>\n",
       "", u"<p>łódź</p>", ""},
      {"1250 rich text", "a.rtf", "",
       "{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl{\\f0 Arial;}}\n" + polish1250 + " \\'b3 %v%\\par}\n",
       lodz, u"Dział Sprzedaży, Łódź Ź \\'b3 \\u321?\\u243?d\\u378?\\par}",
       "{\\rtf1\\ansi\\ansicpg1250\\deff0{\\fonttbl{\\f0 Arial;}}\r\n" + polish1250 +
           " \\'b3 \\u321?\\u243?d\\u378?\\par}\r\n"},
      {"1250 plain text beside a 1250 web page", "a.txt", meta1250, polish1250 + "\n%v%\n", lodz, u"Łódź",
       Utf16File(polish + u"\r\nŁódź\r\n")},
      {"ASCII plain text beside a 1250 web page, a value in the file code page", "a.txt", meta1250, "%v%\n",
       "Zo\xC3\xAB", u"Zoë", "Zo\xEB\r\n"},
      {"1251 web page and plain text", "a.txt", "<meta charset=windows-1251>\n<p>\xCE\xF2\xE4\xE5\xEB</p>\n",
       "\xCE\xF2\xE4\xE5\xEB %v%\n", "x", u"Отдел x", Utf16File(u"Отдел x\r\n")},
      {"1253 rich text", "a.rtf", "", "{\\rtf1\\ansi\\ansicpg1253 \xD4\xEC\xDE\xEC\xE1 %v%\\par}\n",
       "\xCE\xA9", u"{\\rtf1\\ansi\\ansicpg1253 Τμήμα \\u937?\\par}",
       "{\\rtf1\\ansi\\ansicpg1253 \xD4\xEC\xDE\xEC\xE1 \\u937?\\par}\r\n"},
      {"1253 plain text beside a 1253 web page", "a.txt", "<meta charset=\"windows-1253\">\n",
       "\xD4\xEC\xDE\xEC\xE1\n", "", u"Τμήμα", Utf16File(u"Τμήμα\r\n")},
      // What names no single-byte code page, or names none where a browser would look,
      // leaves the file code page.
      {"a multi-byte code page", "a.htm", "", "<meta charset=shift_jis>\n<p>\x82\xA0</p>\n", "",
       u"<p>\u201A\u00A0</p>", ""},
      {"UTF-8 declared, not UTF-8", "a.htm", "", "<meta charset=utf-8>\n<p>\xE9</p>\n", "", u"<p>é</p>", ""},
      {"a declaration in a comment", "a.htm", "", "<!-- <meta charset=windows-1250> -->\n<p>\xB3</p>\n", "",
       u"<p>³</p>", ""},
      {"a declaration after <body>", "a.htm", "", "<body><meta charset=windows-1250>\n<p>\xB3</p>\n", "",
       u"<p>³</p>", ""},
      {"an escaped \\ansicpg is text", "a.rtf", "", "{\\rtf1 \\\\ansicpg1250 \xB3}\n", "",
       u"{\\rtf1 \\\\ansicpg1250 ³}", ""},
      {"plain text beside a 16-bit web page", "a.txt",
       Utf16File(u"<meta http-equiv=Content-Type content=\"text/html; charset=windows-1250\">\r\n"), "\xB3\n",
       "", u"³", ""},
  };
  for (const Declared& c : cases) {
    TempDir folder;
    if (!c.page.empty()) WriteFile(folder.sub("a.htm"), c.page);
    const std::string path = folder.sub(c.file);
    WriteFile(path, c.before);
    LineBuffer buffer;
    signature::RewriteFile(path, buffer, [&](const std::string&) { return c.value; });
    ASSERT_GT(buffer.Count(), 0u) << c.what;
    EXPECT_EQ(buffer.Get(buffer.Count() - 1), c.lastLine) << c.what;
    std::string unchanged;
    for (const char byte : c.before) unchanged += byte == '\n' ? std::string("\r\n") : std::string(1, byte);
    EXPECT_EQ(ReadFile(path), c.after.empty() ? unchanged : c.after) << c.what;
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
