// Inserts on exact bytes: a template file takes the fragment of its own form as markup,
// the fragment's values escaped as values are, its pictures brought into the
// signature's companion folder and its references made to find them there; without an
// insert in force, or without the form, the placeholder is empty and its conditional
// unit goes.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "signature/inserts.h"
#include "signature/line_buffer.h"
#include "signature/rewrite.h"
#include "support/temp_dir.h"

namespace {

// A fragment as Word saves one: a whole document around what it shows.
const std::string kPage =
    "<html>\r\n<head>\r\n<style>p {color:green}</style>\r\n</head>\r\n<body lang=EN-GB>\r\n"
    "<p><img src=\"spring_files/sale.png\"><a href=\"https://acme.example/\">Sale</a> for "
    "<b>%company%</b> \xC5\x81\xC3\xB3"
    "d\xC5\xBA</p>\r\n"
    "<p>Call %?mobile%</p>\r\n</body>\r\n</html>\r\n";
const std::string kRichText =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Calibri;}}\r\n{\\colortbl "
    ";\\red0\\green128\\blue0;}\r\n"
    "\\cf1 Sale for %company% {\\field{\\*\\fldinst INCLUDEPICTURE \"spring_files/sale.png\"}}\r\n}\r\n";
const std::string kPlainText = "Sale for %company%\r\nMobile %?mobile%\r\n";

struct Case {
  const char* what;
  std::string file;  // the template file's name
  std::string template_;
  bool fragmentRichText = true;
  bool fragmentPlainText = true;
  bool inForce = true;
  std::string expected;
};

TEST(Inserts, EachFormTakesTheFragmentOfItsOwnForm) {
  const Case cases[] = {
      {"page: markup as it is, the value escaped, beyond ASCII as references, the picture found",
       "My Sig.htm", "<p>Hello</p>\n%banner%\n<p>Bye</p>\n", true, true, true,
       "<p>Hello</p>\r\n"
       "<p><img src=\"My%20Sig_files/banner/spring_files/sale.png\"><a "
       "href=\"https://acme.example/\">Sale</a> "
       "for <b>R&amp;D &lt;x&gt;</b> &#321;&#243;d&#378;</p>\r\n"
       "<p>Bye</p>\r\n"},
      {"page: text around the placeholder stays on the first and last line", "s.htm",
       "<div>[%banner%]</div>\n", true, true, true,
       "<div>[<p><img src=\"s_files/banner/spring_files/sale.png\"><a "
       "href=\"https://acme.example/\">Sale</a> "
       "for <b>R&amp;D &lt;x&gt;</b> &#321;&#243;d&#378;</p>]</div>\r\n"},
      {"page: no insert in force takes the conditional unit away", "s.htm",
       "<p>Hello</p>\n<div>%?banner%</div>\n<p>Bye</p>\n", true, true, false,
       "<p>Hello</p>\r\n<p>Bye</p>\r\n"},
      {"page: no insert in force leaves a plain placeholder empty", "s.htm", "<p>a%banner%b</p>\n", true,
       true, false, "<p>ab</p>\r\n"},
      {"rich text: the body in a group, the linked picture found", "s.rtf",
       "{\\rtf1{\\fonttbl{\\f0 Arial;}}\n\\pard Hello\\par\n%?banner%\\par\nBye\\par\n}\n", true, true, true,
       "{\\rtf1{\\fonttbl{\\f0 Arial;}}\r\n\\pard Hello\\par\r\n"
       "{\\cf1 Sale for R&D <x> {\\field{\\*\\fldinst INCLUDEPICTURE "
       "\"s_files/banner/spring_files/sale.png\"}}"
       "}\\par\r\nBye\\par\r\n}\r\n"},
      {"rich text: a fragment without rich text leaves its paragraph out", "s.rtf",
       "{\\rtf1{\\fonttbl{\\f0 Arial;}}\n\\pard Hello\\par\n%?banner%\\par\nBye\\par\n}\n", false, true, true,
       "{\\rtf1{\\fonttbl{\\f0 Arial;}}\r\n\\pard Hello\\par\r\nBye\\par\r\n}\r\n"},
      {"plain text: the fragment's own, its conditional line gone", "s.txt", "Jo\n%?banner%\nBye\n", true,
       true, true, "Jo\r\nSale for R&D <x>\r\nBye\r\n"},
      {"plain text: without its own, the text of the filled page", "s.txt", "J\xC3\xB6\n%?banner%\nBye\n",
       true, false, true,
       "J\xC3\xB6\r\nSale <https://acme.example/> for R&D <x> \xC5\x81\xC3\xB3"
       "d\xC5\xBA\r\nBye\r\n"},
      {"plain text: no insert in force takes its line away", "s.txt", "Jo\n%?banner%\nBye\n", true, true,
       false, "Jo\r\nBye\r\n"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    TempDir folder;
    WriteFile(folder.path() / "spring" / "spring.htm", kPage);
    if (test.fragmentRichText) WriteFile(folder.path() / "spring" / "spring.rtf", kRichText);
    if (test.fragmentPlainText) WriteFile(folder.path() / "spring" / "spring.txt", kPlainText);
    WriteFile(folder.path() / "spring" / "spring_files" / "sale.png", "picture");
    const signature::InsertFragment fragment(folder.sub("spring"), "spring");
    signature::Inserts inserts;
    inserts.Add("Banner", test.inForce ? &fragment : nullptr, "section [Spring]");
    WriteFile(folder.path() / "template" / test.file, test.template_);
    LineBuffer buffer;
    buffer.LoadFromFile(folder.sub("template/" + test.file));
    const std::string out = folder.sub("out/" + test.file);
    std::filesystem::create_directories(folder.path() / "out");
    signature::WriteRewrittenFile(
        out, buffer, [](const std::string& name) { return name == "company" ? "R&D <x>" : ""; }, nullptr,
        &inserts);
    EXPECT_EQ(ReadFile(out), test.expected);
    // The companion folder comes with every page and rich text that names the insert;
    // the picture only while it is in force.
    const std::filesystem::path stem = std::filesystem::path(test.file).stem();
    const std::filesystem::path picture =
        folder.path() / "out" / (stem.string() + "_files") / "banner" / "spring_files" / "sale.png";
    const bool plain = test.file.ends_with(".txt");
    EXPECT_EQ(std::filesystem::is_directory(folder.path() / "out" / (stem.string() + "_files")), !plain);
    EXPECT_EQ(
        ReadFile(picture),
        test.inForce && !plain && (test.fragmentRichText || test.file.ends_with(".htm")) ? "picture" : "");
  }
}

// A template without inserts' names comes back as it did before there were inserts.
TEST(Inserts, ATemplateThatNamesNoInsertIsRewrittenAsBefore) {
  TempDir folder;
  WriteFile(folder.path() / "spring" / "spring.htm", kPage);
  const signature::InsertFragment fragment(folder.sub("spring"), "spring");
  signature::Inserts inserts;
  inserts.Add("banner", &fragment);
  const std::string page = "<p>%company% 100%</p>\n<p>Mobile %?mobile%</p>\n";
  WriteFile(folder.path() / "a.htm", page);
  WriteFile(folder.path() / "b.htm", page);
  LineBuffer buffer;
  const auto resolve = [](const std::string& name) { return name == "company" ? "Acme" : ""; };
  signature::RewriteFile(folder.sub("a.htm"), buffer, resolve);
  buffer.Clear();
  buffer.LoadFromFile(folder.sub("b.htm"));
  std::filesystem::remove(folder.path() / "b.htm");
  signature::WriteRewrittenFile(folder.sub("b.htm"), buffer, resolve, nullptr, &inserts);
  EXPECT_EQ(ReadFile(folder.path() / "b.htm"), ReadFile(folder.path() / "a.htm"));
  EXPECT_EQ(ReadFile(folder.path() / "b.htm"), "<p>Acme 100%</p>\r\n");
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "b_files"));
}

}  // namespace
