#include "signature/user_photo.h"

#include "signature/placeholder_scan.h"
#include "text/ascii.h"

namespace signature {

namespace {

constexpr std::uint32_t kLargestSide = 65535;

// Twips per pixel at 96 pixels an inch, the resolution a mail client shows pictures at.
constexpr std::uint32_t kTwipsPerPixel = 15;

std::uint32_t Byte(std::string_view bytes, std::size_t at) { return static_cast<unsigned char>(bytes[at]); }

std::uint32_t BigEndian16(std::string_view bytes, std::size_t at) {
  return Byte(bytes, at) << 8 | Byte(bytes, at + 1);
}

std::uint32_t BigEndian32(std::string_view bytes, std::size_t at) {
  return BigEndian16(bytes, at) << 16 | BigEndian16(bytes, at + 2);
}

std::uint32_t LittleEndian16(std::string_view bytes, std::size_t at) {
  return Byte(bytes, at) | Byte(bytes, at + 1) << 8;
}

std::optional<PictureHeader> Sized(PictureType type, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0 || width > kLargestSide || height > kLargestSide) return std::nullopt;
  return PictureHeader{type, width, height};
}

// A JPEG is a chain of marker segments after its start marker FF D8: each an FF (fill
// bytes FF may precede it), the marker's code and, except for the markers that stand
// alone, a 16-bit length that counts itself. The size is in the first frame header
// (SOF); one of a kind other than baseline (C0), extended (C1) or progressive (C2), or
// image data (SOS) or the end (EOI) before any frame header, is not taken.
std::optional<PictureHeader> JpegHeader(std::string_view bytes) {
  std::size_t at = 2;
  for (;;) {
    if (at >= bytes.size() || Byte(bytes, at) != 0xFF) return std::nullopt;
    while (at < bytes.size() && Byte(bytes, at) == 0xFF) ++at;
    if (at >= bytes.size()) return std::nullopt;
    const std::uint32_t marker = Byte(bytes, at++);
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;  // no length
    if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA || marker == 0x00) return std::nullopt;
    if (at + 2 > bytes.size()) return std::nullopt;
    const std::size_t length = BigEndian16(bytes, at);
    if (length < 2 || at + length > bytes.size()) return std::nullopt;
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (marker > 0xC2 || length < 8) return std::nullopt;
      // length (2), sample precision (1), number of lines (2), samples per line (2)
      return Sized(PictureType::Jpeg, BigEndian16(bytes, at + 5), BigEndian16(bytes, at + 3));
    }
    at += length;
  }
}

// A PNG's eight-byte signature is followed by its IHDR chunk: length 13, the type,
// width and height (32 bits each, big-endian), five more bytes and the chunk's CRC.
std::optional<PictureHeader> PngHeader(std::string_view bytes) {
  if (bytes.size() < 8 + 8 + 13 + 4 || BigEndian32(bytes, 8) != 13 || bytes.substr(12, 4) != "IHDR")
    return std::nullopt;
  return Sized(PictureType::Png, BigEndian32(bytes, 16), BigEndian32(bytes, 20));
}

// A GIF's six-byte signature is followed by its logical screen: width and height (16
// bits each, little-endian), flags, background and aspect.
std::optional<PictureHeader> GifHeader(std::string_view bytes) {
  if (bytes.size() < 13) return std::nullopt;
  return Sized(PictureType::Gif, LittleEndian16(bytes, 6), LittleEndian16(bytes, 8));
}

}  // namespace

bool IsPhotoAttribute(std::string_view name) {
  const std::string attribute = SplitValueName(name).attribute;
  return text::AsciiEqualIgnoringCase(attribute, "thumbnailPhoto") ||
         text::AsciiEqualIgnoringCase(attribute, "jpegPhoto");
}

std::optional<PictureHeader> ReadPictureHeader(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xD8\xFF")) return JpegHeader(bytes);
  if (bytes.starts_with("\x89PNG\r\n\x1A\n")) return PngHeader(bytes);
  if (bytes.starts_with("GIF87a") || bytes.starts_with("GIF89a")) return GifHeader(bytes);
  return std::nullopt;
}

std::optional<Picture> ReadPhoto(std::string bytes, PhotoFault& fault) {
  fault = PhotoFault::None;
  if (bytes.empty()) return std::nullopt;
  if (bytes.size() > kMaxPhotoBytes) {
    fault = PhotoFault::TooLarge;
    return std::nullopt;
  }
  const std::optional<PictureHeader> header = ReadPictureHeader(bytes);
  if (!header) {
    fault = PhotoFault::Unreadable;
    return std::nullopt;
  }
  return Picture{*header, std::move(bytes)};
}

const char* ExtensionOf(PictureType type) {
  switch (type) {
    case PictureType::Jpeg:
      return ".jpg";
    case PictureType::Png:
      return ".png";
    case PictureType::Gif:
      break;
  }
  return ".gif";
}

std::string UrlEscaped(std::string_view path) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(path.size());
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    const bool kept = text::IsAsciiLetter(c) || text::IsAsciiDigit(c) || c == '-' || c == '.' || c == '_' ||
                      c == '~' || c == '/';
    if (kept) {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    }
  }
  return out;
}

std::string RichTextPicture(const Picture& picture) {
  const PictureHeader& header = picture.header;
  if (header.type == PictureType::Gif) return {};
  constexpr char kHex[] = "0123456789abcdef";
  std::string out = header.type == PictureType::Jpeg ? "{\\pict\\jpegblip" : "{\\pict\\pngblip";
  out += "\\picw" + std::to_string(header.width) + "\\pich" + std::to_string(header.height);
  out += "\\picwgoal" + std::to_string(header.width * kTwipsPerPixel);
  out += "\\pichgoal" + std::to_string(header.height * kTwipsPerPixel) + " ";
  out.reserve(out.size() + picture.bytes.size() * 2 + 1);
  for (const char c : picture.bytes) {
    const auto byte = static_cast<unsigned char>(c);
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
  out += "}";
  return out;
}

}  // namespace signature
