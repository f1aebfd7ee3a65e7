// The picture header reader on any bytes (a photo is whatever the directory holds):
// it reads nothing beyond the bytes it is given, a header it returns has a type its
// magic bytes name and a size within 1 to 65535 each way, and a photo over the size
// limit is never taken.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "signature/user_photo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A copy of exactly `size` bytes on the heap, so that any read past them is caught.
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<signature::PictureHeader> header = signature::ReadPictureHeader(bytes);
  if (header) {
    Require(header->width >= 1 && header->width <= 65535 && header->height >= 1 && header->height <= 65535,
            "a header's size is within 1 to 65535 each way");
    const std::string_view view(bytes);
    const bool magic = header->type == signature::PictureType::Jpeg ? view.starts_with("\xFF\xD8\xFF")
                       : header->type == signature::PictureType::Png
                           ? view.starts_with("\x89PNG\r\n\x1A\n")
                           : view.starts_with("GIF87a") || view.starts_with("GIF89a");
    Require(magic, "a header's type is the one its magic bytes name");
  }
  signature::PhotoFault fault = signature::PhotoFault::None;
  const std::optional<signature::Picture> picture = signature::ReadPhoto(bytes, fault);
  Require(picture.has_value() == (header.has_value() && size <= signature::kMaxPhotoBytes),
          "a photo is taken exactly when its header reads and it is within the limit");
  Require(!picture || picture->bytes == bytes, "a photo keeps its bytes");
  if (picture)
    Require(!signature::RichTextPicture(*picture).empty() || header->type == signature::PictureType::Gif,
            "a JPEG or PNG is embedded in rich text");
  return 0;
}
