#include "text/utf16.h"

namespace text {

std::string EncodeUtf16LittleEndian(std::u16string_view text) {
  std::string bytes(2 * text.size(), '\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    bytes[2 * i] = static_cast<char>(text[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(text[i] >> 8);
  }
  return bytes;
}

void AppendUtf16Units(std::string_view bytes, ByteOrder order, std::u16string& text) {
  const std::size_t count = (bytes.size() + 1) / 2;
  const std::size_t old = text.size();
  text.resize(old + count);
  for (std::size_t k = 0; k < count; ++k) {
    const auto first = static_cast<unsigned char>(bytes[2 * k]);
    const auto second = 2 * k + 1 < bytes.size() ? static_cast<unsigned char>(bytes[2 * k + 1]) : 0u;
    text[old + k] = order == ByteOrder::BigEndian ? static_cast<char16_t>((first << 8) | second)
                                                  : static_cast<char16_t>((second << 8) | first);
  }
}

std::u16string DecodeUtf16LittleEndian(std::string_view bytes) {
  std::u16string text;
  AppendUtf16Units(bytes.substr(0, bytes.size() & ~std::size_t{1}), ByteOrder::LittleEndian, text);
  const std::size_t zero = text.find(u'\0');
  if (zero != std::u16string::npos) text.resize(zero);
  return text;
}

}  // namespace text
