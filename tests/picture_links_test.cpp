// A copy of a signature under another name keeps its pictures: the page's links into
// the template's companion folder point into the copy's, in 8-bit pages and in the
// UTF-16 pages Word saves.
#include "signature/picture_links.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The bytes of a page as Word saves it in Unicode: FF FE, then each unit of `text`
// little-endian.
std::string WordUnicodePage(const std::u16string& text) {
  std::string bytes = "\xFF\xFE";
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

TEST(PictureLinks, ACopysLinksFollowItsCompanionFolderInEightAndSixteenBitPages) {
  const std::string copy = "acme (zo\xC3\xAB@corp.example)";
  const std::string to = "acme%20%28zo%C3%AB%40corp.example%29_files/";
  const std::u16string wideTo = u"acme%20%28zo%C3%AB%40corp.example%29_files/";
  struct Case {
    std::string from, page, expected;
  };
  const std::vector<Case> cases = {
      {"acme", "<img src=\"acme_files/image001.png\"><link href=\"acme_files/filelist.xml\">",
       "<img src=\"" + to + "image001.png\"><link href=\"" + to + "filelist.xml\">"},
      {"my sig", "<img src=\"my%20sig_files/a.png\"><img src=\"my sig_files/b.png\">",
       "<img src=\"" + to + "a.png\"><img src=\"" + to + "b.png\">"},
      // Another signature's folder, and text without a link, stay.
      {"acme", "<img src=\"other_files/a.png\">acme_files", "<img src=\"other_files/a.png\">acme_files"},
      {"acme", WordUnicodePage(u"<img src=\"acme_files/image001.png\" v:shapes=\"_x0000_i1025\">\r\n"),
       WordUnicodePage(u"<img src=\"" + wideTo + u"image001.png\" v:shapes=\"_x0000_i1025\">\r\n")},
      {"my sig", WordUnicodePage(u"<img src=\"my%20sig_files/a.png\"><p>Zo\u00EB \u4E2D</p>"),
       WordUnicodePage(u"<img src=\"" + wideTo + u"a.png\"><p>Zo\u00EB \u4E2D</p>")},
      // The bytes of "acme_files/" that start inside a unit belong to other characters
      // (U+6158, U+6300, ...): no link.
      {"acme", WordUnicodePage(u"\u6158\u6300\u6D00\u6500\u5F00\u6600\u6900\u6C00\u6500\u7300\u2F00\u2100"),
       WordUnicodePage(u"\u6158\u6300\u6D00\u6500\u5F00\u6600\u6900\u6C00\u6500\u7300\u2F00\u2100")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(signature::WithRenamedCompanionLinks(c.page, c.from, copy), c.expected) << c.page;
}

}  // namespace
