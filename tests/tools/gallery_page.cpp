// Writes the gallery page for an index.json: `pennrove_gallery_page <index.json>
// <index.html>`, for the browser test's own published folders.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "main/publish_gallery.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: pennrove_gallery_page <index.json> <index.html>\n";
    return 1;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::string index((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::ofstream out(argv[2], std::ios::binary);
  out << GalleryPage(index);
  out.close();
  if (!in || !out) {
    std::cerr << "ERROR: could not read " << argv[1] << " or write " << argv[2] << "\n";
    return 1;
  }
  return 0;
}
