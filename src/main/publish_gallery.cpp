#include "main/publish_gallery.h"

// kGalleryPageHead and kGalleryPageTail: the page before and after its data.
#include "gallery_page.inc"

std::string GalleryPage(std::string_view indexJson) {
  std::string page = kGalleryPageHead;
  page.reserve(page.size() + indexJson.size() + indexJson.size() / 16 + sizeof kGalleryPageTail);
  for (char c : indexJson) {
    // In valid JSON these occur only inside strings, where the escape means the same.
    switch (c) {
      case '<':
        page += "\\u003c";
        break;
      case '>':
        page += "\\u003e";
        break;
      case '&':
        page += "\\u0026";
        break;
      default:
        page += c;
    }
  }
  page += kGalleryPageTail;
  return page;
}
