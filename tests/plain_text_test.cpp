// The plain text made from a signature's web page, for pages as Word saves them: what a
// reader of the plain-text signature should see.
#include "signature/plain_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"
#include "text/utf8.h"

namespace {

std::string Joined(const std::vector<std::u16string>& lines) {
  std::string text;
  for (const std::u16string& line : lines) text += text::EncodeUtf8(line, 0xFFFD) + "\n";
  return text;
}

// The plain text of `page` (UTF-16) read from the lines of a LineBuffer, as a deployment
// holds the page, and as it is written into a file.
std::pair<std::string, std::string> PlainTextOfLines(const std::u16string& page) {
  std::vector<std::u16string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = page.find_first_of(u"\r\n", start)) != std::u16string::npos;) {
    lines.push_back(page.substr(start, end - start));
    start = end + (page.compare(end, 2, u"\r\n") == 0 ? 2 : 1);
  }
  if (start < page.size()) lines.push_back(page.substr(start));
  LineBuffer buffer;
  buffer.SwapLines(lines);
  const std::string held = Joined(signature::PlainTextOfPage(buffer));
  const TempDir folder;
  signature::WritePlainTextFile(folder.sub("page.txt"), buffer);
  std::string written;
  for (std::size_t i = 0; i < buffer.Count(); ++i) written += text::EncodeUtf8(buffer.Get(i), 0xFFFD) + "\n";
  return {held, written};
}

// The plain text of `page` (UTF-8), its lines ended by "\n"; the page read line by line
// gives the same.
std::string PlainText(const std::string& page) {
  const std::u16string decoded = text::DecodeUtf8Lenient(page);
  const std::string text = Joined(signature::PlainTextOfPage(decoded));
  const auto [held, written] = PlainTextOfLines(decoded);
  EXPECT_EQ(held, text) << "read from its lines";
  EXPECT_EQ(written, text) << "written from its lines";
  return text;
}

// Text split by line ends, in the head, in <pre> and around comments, reads the same from
// the page's lines as from the whole page.
TEST(PlainTextOfPage, ThePagesLinesReadAsTheWholePage) {
  const std::string pages[] = {
      "x<head>\nNext</head>",
      "x<head>\n \n<!-- c -->\n y</head>z",
      "<pre>a<head> \nb\n\nc</pre>d",
      "<p>a &am\np; b &#6\n5; c<\np>d</p>",
      "<p>&amp\nx &copy\n&#65\n&#x41\n&notit;\n&\n</p><\n",
      "<a href=\"x&amp\ny\">&lt<\n/a>",
      "<pre>\n\nx</pre><a\nhref=\"h\ni\">t\nu</a>",
      "\xEF\xBB\xBF<p>mark</p>\n<p>second\r\nline</p>\r",
  };
  for (const std::string& page : pages) PlainText(page);
}

// The start of a page as Word saves it: the head that every page of its has.
const std::string kWordHead = R"(<html xmlns:o="urn:schemas-microsoft-com:office:office">
<head>
<meta http-equiv=Content-Type content="text/html; charset=windows-1252">
<meta name=Generator content="Microsoft Word 15">
<title>Signature</title>
<!--[if gte mso 9]><xml>
 <o:OfficeDocumentSettings>
  <o:AllowPNG/>
 </o:OfficeDocumentSettings>
</xml><![endif]-->
<style>
<!--
p.MsoNormal, li.MsoNormal, div.MsoNormal
	{margin:0cm;
	font-family:"Calibri",sans-serif;}
-->
</style>
</head>
<body lang=EN-GB link="#0563C1" vlink="#954F72" style='word-wrap:break-word'>
<div class=WordSection1>
)";
const std::string kWordFoot = "\n</div>\n</body>\n</html>\n";

// A row of Word's table: a label cell beside a value cell, each holding paragraphs.
std::string Row(const std::string& label, const std::string& value) {
  return " <tr>\n  <td width=76 valign=top style='width:2.0cm;padding:0cm 5.4pt 0cm 5.4pt'>\n"
         "  <p class=MsoNormal><span style='color:#595959'>" +
         label + "<o:p></o:p></span></p>\n  </td>\n  <td width=218 valign=top style='padding:0cm 5.4pt'>\n" +
         value + "  </td>\n </tr>\n";
}

std::string Paragraph(const std::string& content) {
  return "  <p class=MsoNormal><span style='font-size:9.0pt'>" + content + "<o:p></o:p></span></p>\n";
}

TEST(PlainTextOfPage, ShowsWhatAWordPageShows) {
  struct Case {
    const char* name;
    std::string body;
    std::string text;
  };
  const Case cases[] = {
      {"paragraphs, a blank one, text wrapped in the source",
       "<p class=MsoNormal><span style='font-size:10.0pt'>Kind\nregards<o:p></o:p></span></p>\n"
       "<p class=MsoNormal><o:p>&nbsp;</o:p></p>\n"
       "<p class=MsoNormal><b><span style='color:#1F4E5F'>Jo Doe</span></b> | Sales</p>\n"
       "<p class=MsoNormal><o:p>&nbsp;</o:p></p>\n",
       "Kind regards\n\nJo Doe | Sales\n"},
      {"labels beside their values",
       "<table class=MsoTableGrid border=0 cellspacing=0 cellpadding=0>\n" +
           Row("Phone:", Paragraph("+44 20 7946 0000")) +
           Row("E-mail:", Paragraph("<a href=\"mailto:jo@acme.example\">jo@acme.example</a>")) +
           Row("Web:", Paragraph("<a href=\"https://acme.example/\">acme.example</a>")) +
           Row("Address:", Paragraph("1 Example Street") + Paragraph("London")) + "</table>\n",
       "Phone:  +44 20 7946 0000\nE-mail:  jo@acme.example\nWeb:  acme.example <https://acme.example/>\n"
       "Address:  1 Example Street\nLondon\n"},
      {"a logo and a spacer beside the text; two columns of lines one below the other",
       "<table class=MsoNormalTable border=0 cellspacing=0 cellpadding=0>\n <tr>\n"
       "  <td><p class=MsoNormal><img width=24 height=24 src=\"acme_files/image001.png\" alt=\"Acme "
       "logo\"></p></td>\n"
       "  <td><p class=MsoNormal><o:p>&nbsp;</o:p></p></td>\n  <td>\n" +
           Paragraph("Jo Doe") + Paragraph("Head of Sales") + "  </td>\n </tr>\n <tr>\n  <td>\n" +
           Paragraph("Acme Ltd") + Paragraph("London") + "  </td>\n  <td>\n" + Paragraph("+44 20 7946 0000") +
           Paragraph("jo@acme.example") + "  </td>\n </tr>\n</table>\n",
       "Jo Doe\nHead of Sales\nAcme Ltd\nLondon\n+44 20 7946 0000\njo@acme.example\n"},
      {"a table inside a cell; a row of nothing but spacers",
       "<table><tr><td><p class=MsoNormal>Jo Doe</p>\n<table>" + Row("Phone:", Paragraph("+1 555 0100")) +
           "<tr><td><p class=MsoNormal>&nbsp;</p></td><td><p class=MsoNormal>&nbsp;</p></td></tr>" +
           Row("Fax:", Paragraph("+1 555 0101")) + "</table></td></tr></table>",
       "Jo Doe\nPhone:  +1 555 0100\n\nFax:  +1 555 0101\n"},
      {"Word's lists, their markers shown as Word writes them for browsers",
       "<p class=MsoListParagraphCxSpFirst style='text-indent:-18.0pt;mso-list:l0 level1 lfo1'><![if "
       "!supportLists]><span\nstyle='font-family:Symbol'><span style='mso-list:Ignore'>&middot;<span\n"
       "style='font:7.0pt \"Times New Roman\"'>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;\n"
       "</span></span></span><![endif]>Consulting<o:p></o:p></p>\n"
       "<p class=MsoListParagraphCxSpLast style='text-indent:-18.0pt;mso-list:l1 level1 lfo2'><![if "
       "!supportLists]><span\nstyle='mso-list:Ignore'>1.<span style='font:7.0pt \"Times New "
       "Roman\"'>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;\n</span></span><![endif]>Training<o:p></o:p></p>\n"
       "<ul><li>One</li><li>Two<ol><li>Two and a half</ol></ul>",
       "\u00B7        Consulting\n1.       Training\nOne\nTwo\nTwo and a half\n"},
      {"references, named (with and without \";\") and numeric",
       "<p>&copy; 2024 Acme&nbsp;Ltd &amp; Co &lt;b&gt; &quot;x&quot; &apos;y&apos; &reg; &euro;5 &ndash; "
       "&mdash; &hellip; &trade;</p>\n<p>&#321;ukasz &#x141;ukasz &#X20ac; &#150; &#128512; &#0; &#xD800; "
       "&copy2024 &notit; &notin; &bogus; AT&T &#x; &amp</p>",
       "\u00A9 2024 Acme Ltd & Co <b> \"x\" 'y' \u00AE \u20AC5 \u2013 \u2014 \u2026 \u2122\n"
       "\u0141ukasz \u0141ukasz \u20AC \u2013 \U0001F600 \uFFFD \uFFFD \u00A92024 \u00ACit; \u2209 &bogus; "
       "AT&T "
       "&#x; &\n"},
      {"left out: comments, conditional comments, scripts, styles, pictures",
       "<!-- a comment <p>not shown</p> -->\n<!--[if gte vml 1]><v:shape><v:imagedata "
       "src=\"x.png\"/></v:shape><![endif]--><![if !vml]><img src=\"x.png\" alt=\"Logo\"><![endif]>\n"
       "<script>document.write('<p>no')</script><style>p {color:red}</style>\n"
       "<p>shown<![if !supportLineBreakNewLine]> too<![endif]></p><?xml version=\"1.0\"?><!DOCTYPE x>",
       "shown too\n"},
      {"blanks collapsed, around a picture too; <pre> keeps them",
       "<p>  a \n  b   <span> c </span>\t</p><p>d <img src=x.png> e</p>\n<pre>\n  x  y\n\tz</pre>"
       "<p>a < b <3</p>",
       "a b c\nd  e\n  x  y\n  z\na < b <3\n"},
      {"line breaks: one ends a line, two show an empty one, none at the start or end",
       "<br><p><br></p><p>a<br>b<br><br>c<br></p><div>d<br>\n<br\nstyle='mso-special-character:line-break'>\n"
       "</div><h1>e</h1><blockquote>f</blockquote><hr><p><br></p>",
       "a\nb\n\nc\nd\n\ne\nf\n"},
      {"links: the address when the text does not say it",
       "<p><a href=\"https://acme.example\">https://acme.example</a> <a href=\"MAILTO:jo@acme.example\">"
       "jo@acme.example</a> <a\nhref=\"mailto:sales@acme.example?subject=Hello\">Sales</a></p>\n"
       "<p><a href=https://shop.example/?a=1&amp;b=2&copy=3>Shop</a> <a href='#top'>Top</a> "
       "<a name=\"_MailAutoSig\">Jo</a></p>\n"
       "<p>Follow us: <a href=\" https://social.example/acme \"><img src=\"s.png\"></a></p>",
       "https://acme.example jo@acme.example Sales <mailto:sales@acme.example?subject=Hello>\n"
       "Shop <https://shop.example/?a=1&b=2&copy=3> Top Jo\nFollow us: <https://social.example/acme>\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(PlainText(kWordHead + c.body + kWordFoot), c.text) << c.name;
}

// The page's lines, as a deployment holds them, give the same text: here the sample
// template's, its placeholders as they stand.
TEST(PlainTextOfPage, TheSampleTemplateShowsItsLines) {
  LineBuffer page;
  page.LoadFromFile(PENNROVE_SOURCE_DIR "/examples/acme/acme.htm");
  std::string text;
  for (const std::u16string& line : signature::PlainTextOfPage(page))
    text += text::EncodeUtf8(line, 0xFFFD) + "\n";
  EXPECT_EQ(text,
            "%displayName%\n%title% | %department%\n%company%\nPhone: %telephoneNumber%\nMobile: %?mobile%\n"
            "%mail%\n%streetAddress%, %postalCode% %l%\n");
}

}  // namespace
