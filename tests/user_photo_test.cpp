// The user's photo: which bytes count as a picture and of what size, by their own
// header, and how a picture is written into a web page's path and into rich text.
#include "signature/user_photo.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "support/sample_pictures.h"

namespace {

using signature::PictureType;

// One row of the table. Rows whose header must not parse give `{}` as the type and leave the size
// at zero, which is then not compared.
struct HeaderCase {
  const char* what;
  std::string bytes;
  std::optional<PictureType> type;  // nothing: the header does not parse
  unsigned width = 0;
  unsigned height = 0;
};

// A JPEG made of the start marker and one segment of `marker` whose body is `body`.
std::string JpegWithSegment(unsigned char marker, const std::string& body) {
  // A JPEG segment length counts its own two bytes but not the marker. A nine-byte frame body thus
  // gives 11, written high byte first as 00 0B.
  const std::size_t length = body.size() + 2;
  return std::string("\xFF\xD8\xFF", 3) + static_cast<char>(marker) + static_cast<char>(length >> 8) +
         static_cast<char>(length & 0xFF) + body;
}

// A frame header body: precision 8, `height` lines, `width` samples, one component.
std::string FrameBody(unsigned width, unsigned height) {
  // Height comes before width in a frame header, the reverse of the parameter order. Both are
  // 16-bit with the high byte first, so 640 is written as 02 80.
  return std::string{8,
                     static_cast<char>(height >> 8),
                     static_cast<char>(height & 0xFF),
                     static_cast<char>(width >> 8),
                     static_cast<char>(width & 0xFF),
                     1,
                     1,
                     0x11,
                     0};
}

TEST(PictureHeader, TellsTypeAndSizeFromTheBytesAlone) {
  using namespace sample_pictures;
  // Kept in variables because the damaged cases below are cut from or spliced into these same
  // valid pictures.
  const std::string baseline = BaselineJpeg();
  const std::string png = Png();
  const std::string gif = Gif();
  // Literals holding a zero byte are given an explicit length, since a plain C string would end
  // there. The PNG splices rely on fixed offsets: the chunk type at 12 to 15 and the width at 16
  // to 19. In a GIF the width is at 6 and 7 and the height at 8 and 9.
  const std::vector<HeaderCase> cases = {
      {"baseline JPEG", baseline, PictureType::Jpeg, kWidth, kHeight},
      {"progressive JPEG", ProgressiveJpeg(), PictureType::Jpeg, kWidth, kHeight},
      {"PNG", png, PictureType::Png, kWidth, kHeight},
      {"GIF89a", gif, PictureType::Gif, kWidth, kHeight},
      {"GIF87a", "GIF87a" + gif.substr(6), PictureType::Gif, kWidth, kHeight},
      {"JPEG, fill bytes and a restart marker before the frame",
       std::string("\xFF\xD8\xFF\xFF\xD0\xFF\xC0\x00\x0B", 9) + FrameBody(640, 480), PictureType::Jpeg, 640,
       480},
      {"JPEG, extended sequential frame", JpegWithSegment(0xC1, FrameBody(3, 2)), PictureType::Jpeg, 3, 2},
      {"JPEG, largest side", JpegWithSegment(0xC0, FrameBody(65535, 1)), PictureType::Jpeg, 65535, 1},
      // Cut short, anywhere before the size is known.
      {"JPEG cut inside its frame header", baseline.substr(0, baseline.find("\xFF\xC0") + 7), {}},
      {"JPEG cut before its frame header", baseline.substr(0, baseline.find("\xFF\xC0")), {}},
      {"JPEG start marker only", "\xFF\xD8\xFF", {}},
      {"PNG cut inside IHDR", png.substr(0, 28), {}},
      {"PNG signature only", png.substr(0, 8), {}},
      {"GIF cut inside its screen", gif.substr(0, 9), {}},
      // Other kinds, and garbage.
      {"JPEG, lossless frame", JpegWithSegment(0xC3, FrameBody(3, 2)), {}},
      {"JPEG, arithmetic-coded frame", JpegWithSegment(0xC9, FrameBody(3, 2)), {}},
      {"JPEG, image data before any frame", JpegWithSegment(0xDA, "\x01\x01\x00"), {}},
      {"JPEG, segment length beyond the end", std::string("\xFF\xD8\xFF\xE0\x7F\x00JFIF", 10), {}},
      {"JPEG, segment length below 2", std::string("\xFF\xD8\xFF\xE0\x00\x01", 6), {}},
      {"JPEG, no marker after a segment", std::string("\xFF\xD8\xFF\xE0\x00\x02x", 7), {}},
      {"JPEG, zero lines (given later)", JpegWithSegment(0xC0, FrameBody(3, 0)), {}},
      {"PNG, zero width", png.substr(0, 16) + std::string(4, '\0') + png.substr(20), {}},
      {"PNG, width over 65535", png.substr(0, 16) + std::string("\x00\x01\x00\x00", 4) + png.substr(20), {}},
      {"PNG, first chunk not IHDR", png.substr(0, 12) + "IDAT" + png.substr(16), {}},
      {"GIF, zero height", gif.substr(0, 8) + std::string(2, '\0') + gif.substr(10), {}},
      {"BMP", "BM" + std::string(60, '\0'), {}},
      {"text", "a photo", {}},
      {"empty", "", {}},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<signature::PictureHeader> header = signature::ReadPictureHeader(c.bytes);
    // An assertion, not an expectation, because the lines below dereference both optionals and
    // would be undefined if just one of them held a value.
    ASSERT_EQ(header.has_value(), c.type.has_value());
    if (!header) continue;
    EXPECT_EQ(header->type, *c.type);
    EXPECT_EQ(header->width, c.width);
    EXPECT_EQ(header->height, c.height);
  }
}

TEST(ReadPhoto, EmptyTooLargeAndUnreadableCountAsNoPicture) {
  // Starts with a fault set, so the first check proves that an empty photo resets it to None.
  // Having no photo is thus told apart from having a bad one, although both return nothing.
  signature::PhotoFault fault = signature::PhotoFault::Unreadable;
  EXPECT_FALSE(signature::ReadPhoto("", fault));
  EXPECT_EQ(fault, signature::PhotoFault::None);

  std::string largest = sample_pictures::Png();
  // Exactly kMaxPhotoBytes is still accepted, and the one byte added further down tips it over.
  // Together they pin the limit as inclusive.
  largest.resize(signature::kMaxPhotoBytes, '\0');  // trailing bytes after IEND do no harm
  const std::optional<signature::Picture> picture = signature::ReadPhoto(largest, fault);
  ASSERT_TRUE(picture);
  EXPECT_EQ(fault, signature::PhotoFault::None);
  // The padding is kept: the picture holds the bytes as they came, not cut at the end of the
  // image.
  EXPECT_EQ(picture->bytes, largest);
  EXPECT_EQ(picture->header.type, PictureType::Png);

  EXPECT_FALSE(signature::ReadPhoto(largest + '\0', fault));
  EXPECT_EQ(fault, signature::PhotoFault::TooLarge);
  // The signature is right but the data ends before the size is complete, so this is a fault of
  // content and not of length.
  EXPECT_FALSE(signature::ReadPhoto("GIF89a\x01", fault));
  EXPECT_EQ(fault, signature::PhotoFault::Unreadable);
}

// The second list holds near misses, such as a longer name, a bare prefix and the empty string, so
// matching must be on the whole name.
TEST(PhotoAttribute, OnlyThePhotoAttributesInAnyLetterCase) {
  for (const char* name : {"thumbnailPhoto", "THUMBNAILPHOTO", "jpegPhoto", "jpegphoto"})
    EXPECT_TRUE(signature::IsPhotoAttribute(name)) << name;
  for (const char* name : {"photo", "thumbnailPhotos", "jpeg", "", "thumbnailLogo"})
    EXPECT_FALSE(signature::IsPhotoAttribute(name)) << name;
}

TEST(UrlEscaped, KeepsUnreservedCharactersAndSlashes) {
  EXPECT_EQ(signature::UrlEscaped("acme_files/thumbnailPhoto.png"), "acme_files/thumbnailPhoto.png");
  // Escaping works on UTF-8 bytes, not characters: the e with diaeresis is C3 AB and becomes
  // %C3%AB, with upper-case hex digits. The percent sign is escaped too, as %25, or the result
  // could not be decoded unambiguously.
  EXPECT_EQ(signature::UrlEscaped("Zo\xC3\xAB & Co #1%?_files/jpegPhoto.jpg"),
            "Zo%C3%AB%20%26%20Co%20%231%25%3F_files/jpegPhoto.jpg");
  EXPECT_EQ(signature::UrlEscaped("a~b-c\"<>\\"), "a~b-c%22%3C%3E%5C");
}

// The goal sizes are in twips, 15 to a pixel, which is 1440 per inch at 96 pixels per inch: 24 by
// 18 pixels gives 360 by 270.
TEST(RichTextPicture, EmbedsJpegAndPngAsHexWithTheirSize) {
  // The explicit length keeps the zero byte, which must come out as "00" in the hex.
  const signature::Picture png{{PictureType::Png, 24, 18}, std::string("\x89P\x00\xFF", 4)};
  EXPECT_EQ(signature::RichTextPicture(png),
            "{\\pict\\pngblip\\picw24\\pich18\\picwgoal360\\pichgoal270 8950"
            "00ff}");
  const signature::Picture jpeg{{PictureType::Jpeg, 2, 300}, "\xFF\xD8"};
  EXPECT_EQ(signature::RichTextPicture(jpeg),
            "{\\pict\\jpegblip\\picw2\\pich300\\picwgoal30\\pichgoal4500 ffd8}");
  // RTF has no picture keyword for GIF, so the result is empty rather than a group a reader could
  // not show.
  EXPECT_EQ(signature::RichTextPicture({{PictureType::Gif, 1, 1}, "GIF89a"}), "");
}

}  // namespace
