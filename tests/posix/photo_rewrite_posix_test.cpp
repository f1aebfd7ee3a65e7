// Photo placeholders on exact bytes: where a web page's <img> src names the photo, the
// picture lands in the page's companion folder and the src names it; rich text embeds
// it; plain text and every other place get nothing; a conditional photo placeholder
// takes its unit away when there is no picture to show.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>

#include "signature/line_buffer.h"
#include "signature/placeholders.h"
#include "signature/rewrite.h"
#include "support/sample_pictures.h"
#include "support/temp_dir.h"

namespace {

using signature::Picture;
using signature::PictureType;

struct Rewritten {
  std::string bytes;
  std::map<std::string, std::string> companion;  // the files of <name>_files, by name
};

// Rewrites `file` holding `before`; the user's title is "Engineer", thumbnailPhoto is
// `thumbnail` (none when null) and jpegPhoto is never there.
Rewritten Rewrite(const std::string& file, const std::string& before, const Picture* thumbnail) {
  TempDir folder;
  const std::string path = folder.sub(file);
  WriteFile(path, before);
  LineBuffer buffer;
  signature::RewriteFile(
      path, buffer, [](const std::string& name) { return name == "title" ? "Engineer" : ""; },
      [&](const std::string& name) { return name == "thumbnailPhoto" ? thumbnail : nullptr; });
  Rewritten result{ReadFile(path), {}};
  const std::filesystem::path companion =
      folder.path() / (std::filesystem::path(file).stem().string() + "_files");
  if (std::filesystem::exists(companion)) {
    for (const auto& entry : std::filesystem::directory_iterator(companion))
      result.companion[entry.path().filename().string()] = ReadFile(entry.path());
  }
  return result;
}

const Picture kPng{{PictureType::Png, sample_pictures::kWidth, sample_pictures::kHeight},
                   sample_pictures::Png()};
const Picture kJpeg{{PictureType::Jpeg, sample_pictures::kWidth, sample_pictures::kHeight},
                    sample_pictures::ProgressiveJpeg()};
const Picture kGif{{PictureType::Gif, sample_pictures::kWidth, sample_pictures::kHeight},
                   sample_pictures::Gif()};

struct Case {
  const char* what;
  const char* file;
  std::string before;
  const Picture* thumbnail;
  std::string after;
  std::map<std::string, std::string> companion;
};

TEST(PhotoPlaceholders, RewritingGivesTheseBytesAndFiles) {
  const std::string pngFile = "thumbnailPhoto.png";
  const std::vector<Case> cases = {
      {"Word's img tag across lines, beside a plain placeholder",
       "acme.htm",
       "<p class=MsoNormal><span style='font-size:9.0pt'><img width=24 height=18\n"
       "id=\"Picture 1\" src=\"%thumbnailPhoto%\" alt=\"%title%\"></span>%title%<o:p></o:p></p>\n",
       &kPng,
       "<p class=MsoNormal><span style='font-size:9.0pt'><img width=24 height=18\r\n"
       "id=\"Picture 1\" src=\"acme_files/thumbnailPhoto.png\" "
       "alt=\"Engineer\"></span>Engineer<o:p></o:p></p>\r\n",
       {{pngFile, kPng.bytes}}},
      {"single-quoted, unquoted and upper-case src; one file for both",
       "acme.htm",
       "<IMG SRC='%thumbnailPhoto%'><img class=x src=%thumbnailPhoto% border=0>\n",
       &kPng,
       "<IMG SRC='acme_files/thumbnailPhoto.png'><img class=x src=acme_files/thumbnailPhoto.png "
       "border=0>\r\n",
       {{pngFile, kPng.bytes}}},
      {"the name is escaped in the path, the file keeps it",
       "Zoë & Co #1.htm",
       "<img src=\"%thumbnailPhoto%\">\n",
       &kJpeg,
       "<img src=\"Zo%C3%AB%20%26%20Co%20%231_files/thumbnailPhoto.jpg\">\r\n",
       {{"thumbnailPhoto.jpg", kJpeg.bytes}}},
      {"a GIF keeps its own extension",
       "acme.htm",
       "<img src=\"%thumbnailPhoto%\">\n",
       &kGif,
       "<img src=\"acme_files/thumbnailPhoto.gif\">\r\n",
       {{"thumbnailPhoto.gif", kGif.bytes}}},
      {"outside an img src: nothing, and no file",
       "acme.htm",
       "<p>%thumbnailPhoto%</p><img alt=\"%thumbnailPhoto%\" src=x.png>\n"
       "<v:imagedata src=\"%thumbnailPhoto%\"/><!-- <img src=\"%thumbnailPhoto%\"> -->\n"
       "<img src=\"x.png\">%thumbnailPhoto%<a href=\"%thumbnailPhoto%\">\n",
       &kPng,
       "<p></p><img alt=\"\" src=x.png>\r\n<v:imagedata src=\"\"/><!-- <img src=\"\"> -->\r\n"
       "<img src=\"x.png\"><a href=\"\">\r\n",
       {}},
      {"where a browser sees no img: nothing, and no file",
       "acme.htm",
       "<img.x src=\"%thumbnailPhoto%\"><script>w('<img src=\"%thumbnailPhoto%\">');</script>\n",
       &kPng,
       "<img.x src=\"\"><script>w('<img src=\"\">');</script>\r\n",
       {}},
      {"an img after a \"<\" that starts no tag",
       "acme.htm",
       "I <3 it: <img src=\"%thumbnailPhoto%\">\n",
       &kPng,
       "I <3 it: <img src=\"acme_files/thumbnailPhoto.png\">\r\n",
       {{pngFile, kPng.bytes}}},
      {"no picture: an empty src",
       "acme.htm",
       "<img src=\"%thumbnailPhoto%\">\n",
       nullptr,
       "<img src=\"\">\r\n",
       {}},
      {"a user without the photo: the conditional unit goes",
       "acme.htm",
       "<p>%title%</p>\n<p class=MsoNormal><img\nsrc=\"%?thumbnailPhoto%\"><o:p></o:p></p>\n",
       nullptr,
       "<p>Engineer</p>\r\n",
       {}},
      {"with the photo the conditional unit stays",
       "acme.htm",
       "<div><img src=\"%?thumbnailPhoto%\"></div>\n",
       &kPng,
       "<div><img src=\"acme_files/thumbnailPhoto.png\"></div>\r\n",
       {{pngFile, kPng.bytes}}},
      {"another photo attribute the user lacks",
       "acme.htm",
       "<img src=\"%jpegPhoto%\">\n",
       &kPng,
       "<img src=\"\">\r\n",
       {}},
      {"rich text embeds a PNG",
       "acme.rtf",
       "{\\rtf1 %title%\\par %thumbnailPhoto%\\par}\n",
       &kPng,
       "{\\rtf1 Engineer\\par {\\pict\\pngblip\\picw24\\pich18\\picwgoal360\\pichgoal270 " +
           sample_pictures::Hex(kPng.bytes) + "}\\par}\r\n",
       {}},
      {"rich text embeds a JPEG",
       "acme.rtf",
       "{\\rtf1 %thumbnailPhoto%\\par}\n",
       &kJpeg,
       "{\\rtf1 {\\pict\\jpegblip\\picw24\\pich18\\picwgoal360\\pichgoal270 " +
           sample_pictures::Hex(kJpeg.bytes) + "}\\par}\r\n",
       {}},
      {"rich text cannot hold a GIF: the conditional paragraph goes",
       "acme.rtf",
       "{\\rtf1 %title%\\par\n%?thumbnailPhoto%\\par\n}\n",
       &kGif,
       "{\\rtf1 Engineer\\par\r\n}\r\n",
       {}},
      {"plain text: nothing, and a conditional line goes",
       "acme.txt",
       "%title% %thumbnailPhoto%\nPhoto: %?thumbnailPhoto%\n",
       &kPng,
       "Engineer\r\n",
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Rewritten result = Rewrite(c.file, c.before, c.thumbnail);
    EXPECT_EQ(result.bytes, c.after);
    EXPECT_EQ(result.companion, c.companion);
  }
}

// A template without photo placeholders comes out exactly as without the photo lookup.
TEST(PhotoPlaceholders, TemplatesWithoutThemAreRewrittenAsBefore) {
  const std::string page =
      "<p>%title%</p>\n<img src=\"acme_files/image001.png\" alt=\"50%\">\n<p>%?title%</p>\n";
  for (const char* file : {"a.htm", "a.rtf", "a.txt"}) {
    SCOPED_TRACE(file);
    TempDir folder;
    const auto expand = [](const std::string& name) { return name == "title" ? "Engineer" : ""; };
    LineBuffer buffer;
    WriteFile(folder.sub(std::string("with-") + file), page);
    WriteFile(folder.sub(std::string("without-") + file), page);
    signature::RewriteFile(folder.sub(std::string("with-") + file), buffer, expand,
                           [](const std::string&) { return &kPng; });
    signature::RewriteFile(folder.sub(std::string("without-") + file), buffer, expand);
    EXPECT_EQ(ReadFile(folder.sub(std::string("with-") + file)),
              ReadFile(folder.sub(std::string("without-") + file)));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);
  }
}

}  // namespace
