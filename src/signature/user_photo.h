// The user's photo from the directory (thumbnailPhoto, jpegPhoto) in a signature: which
// pictures are taken, how their size is read from their own header, and how they are
// written into each form of the signature.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace signature {

// A photo larger than this counts as empty: a signature picture is a few kilobytes, and
// every message the user writes carries it.
inline constexpr std::size_t kMaxPhotoBytes = 1024 * 1024;

enum class PictureType { Jpeg, Png, Gif };

// What a picture's header says: its type and its size in pixels.
struct PictureHeader {
  PictureType type = PictureType::Png;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// A photo that passed ReadPhoto: its bytes as the directory gave them and its header.
struct Picture {
  PictureHeader header;
  std::string bytes;
};

// Whether the placeholder name `name` names an attribute that holds a photo
// (thumbnailPhoto, jpegPhoto; letter case ignored), of whichever entry its prefix
// names: such a placeholder stands for a picture, never for text.
bool IsPhotoAttribute(std::string_view name);

// The header of the picture in `bytes`, told by its content alone: a JPEG (baseline,
// extended or progressive: the first frame header after the start marker, reached by
// the lengths of the segments before it), a PNG (its signature and IHDR chunk) or a
// GIF (87a or 89a, its logical screen). Nothing when the bytes are none of these, are
// cut short before the size, another kind of JPEG (lossless, arithmetic coding) or
// give a width or height of 0 or over 65535.
std::optional<PictureHeader> ReadPictureHeader(std::string_view bytes);

// Why a photo value counts as empty, for the warning that names it.
enum class PhotoFault { None, TooLarge, Unreadable };

// The picture in `bytes`, the value of a photo placeholder; nothing for an empty value,
// and nothing with `fault` set for a value over kMaxPhotoBytes (TooLarge) or one whose
// header ReadPictureHeader cannot read (Unreadable).
std::optional<Picture> ReadPhoto(std::string bytes, PhotoFault& fault);

// The file name extension of a picture of `type`: ".jpg", ".png" or ".gif".
const char* ExtensionOf(PictureType type);

// `path` (UTF-8) as a relative URL: every byte but ASCII letters, digits, "-", ".",
// "_", "~" and "/" as "%" and two upper-case hexadecimal digits.
std::string UrlEscaped(std::string_view path);

// The rich-text picture group for `picture`: {\pict\jpegblip or \pngblip, its size in
// pixels (\picw, \pich) and as shown at 96 pixels an inch in twips (\picwgoal,
// \pichgoal), then its bytes in hexadecimal}. Empty for a GIF, which rich text cannot
// embed.
std::string RichTextPicture(const Picture& picture);

}  // namespace signature
