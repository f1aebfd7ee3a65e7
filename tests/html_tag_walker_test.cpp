// The tags a browser finds in a web page, and the same when the page comes in parts.
#include "signature/html_tag_walker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using signature::HtmlTagWalker;

// The tags of `page`, read in parts cut before each of `cuts`, each written as
// "<name>", "</name>" or "<name/>" with its begin and end: "<p>0-3".
std::string TagsOf(std::u16string_view page, const std::vector<std::size_t>& cuts = {}) {
  HtmlTagWalker walker;
  std::string tags;
  std::size_t from = 0;
  std::vector<std::size_t> ends = cuts;
  ends.push_back(page.size());
  for (const std::size_t end : ends) {
    const std::u16string_view part = page.substr(from, end - from);
    std::size_t position = 0;
    while (const auto tag = walker.Next(part, position)) {
      if (!tags.empty()) tags += ' ';
      tags += tag->closing ? "</" : "<";
      tags += std::string(tag->name.begin(), tag->name.end());
      tags += tag->selfClosing ? "/>" : ">";
      tags += std::to_string(tag->begin) + "-" + std::to_string(tag->end);
    }
    from = end;
  }
  return tags;
}

TEST(HtmlTagWalker, FindsTheTagsABrowserFinds) {
  struct Case {
    std::u16string page;
    std::string tags;
  };
  const Case cases[] = {
      {u"<P class=x>a</p >", "<p>0-11 </p>12-17"},
      // A name runs to a blank, "/" or ">"; "<" and a non-letter is text.
      {u"<p.x><o:p></o:p><img-1/>", "<p.x>0-5 <o:p>5-10 </o:p>10-16 <img-1/>16-24"},
      {u"a <3 b < p <<b>", "<b>12-15"},
      {u"</ p><?xml x?></><b>", "<b>17-20"},
      // Quoted values may hold ">" and the other quote; a quote inside an unquoted
      // value is part of it.
      {u"<a title=\"x>'y\" b='>'><i class=a'b>c'>", "<a>0-22 <i>22-35"},
      {u"<a c=d/><a = b c=d />e<br/ >", "<a>0-8 <a/>8-21 <br>22-28"},
      // Comments and declarations hold no tags.
      {u"<!DOCTYPE html><!-- <p> --><!--><b><!---><i><!-- --!><s>", "<b>32-35 <i>41-44 <s>53-56"},
      {u"<!-- a -- b <p> -->x<!-x><p>y", "<p>25-28"},
      // Raw text ends only at its own end tag, in any letter case.
      {u"<script>if (a<p) '</b>'</scriptx></SCRIPT ><p>", "<script>0-8 </script>33-43 <p>43-46"},
      {u"<style><!-- <p> --></style><title><b></title><textarea></p></textarea>",
       "<style>0-7 </style>19-27 <title>27-34 </title>37-45 <textarea>45-55 </textarea>59-70"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TagsOf(c.page), c.tags) << std::string(c.page.begin(), c.page.end());
    // Cut anywhere, the page gives the same tags.
    std::vector<std::size_t> differing;
    for (std::size_t cut = 1; cut < c.page.size(); ++cut) {
      if (TagsOf(c.page, {cut}) != c.tags) differing.push_back(cut);
    }
    EXPECT_EQ(differing, std::vector<std::size_t>()) << std::string(c.page.begin(), c.page.end());
  }
}

TEST(HtmlTagWalker, TellsWhetherWhatComesNextIsInAnAttributesValue) {
  struct Case {
    std::u16string before;  // the page up to the position asked about
    bool inImageSource;
  };
  const Case cases[] = {
      {u"<img src=\"", true},    {u"<IMG\nSRC='x ", true},      {u"<img alt=x src=", true},
      {u"<img src = ", true},    {u"<img src=x ", false},       {u"<img src=\"x\"", false},
      {u"<img srcset=", false},  {u"<img.x src=", false},       {u"</img src=", false},
      {u"<img src=x>", false},   {u"<!-- <img src=", false},    {u"<script><img src=", false},
      {u"a <3 <img src=", true}, {u"<img title=\"src=", false},
  };
  for (const Case& c : cases) {
    HtmlTagWalker walker;
    std::size_t position = 0;
    walker.ReadTo(c.before, position, c.before.size());
    EXPECT_EQ(walker.InAttributeValue(u"img", u"src"), c.inImageSource)
        << std::string(c.before.begin(), c.before.end());
  }
}

}  // namespace
