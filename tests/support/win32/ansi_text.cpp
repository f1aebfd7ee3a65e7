#include "support/win32/ansi_text.h"

#include "platform/text.h"
#include "text/utf8.h"

std::string Piped(const std::string& line) {
  std::string bytes;
  platform::EncodeAnsi(text::DecodeUtf8Lenient(line), bytes);
  return text::EncodeUtf8(platform::DecodeAnsi(bytes), 0xFFFD);
}

std::string Utf16Bytes(const std::string& utf8) {
  std::string bytes;
  for (const char16_t unit : text::DecodeUtf8Lenient(utf8)) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}
