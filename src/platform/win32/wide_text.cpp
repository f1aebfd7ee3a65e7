// wchar_t is a UTF-16 unit on Windows, so the portable UTF-8 codec serves both ways.
#include "platform/win32/wide_text.h"

#include "text/utf8.h"

namespace platform::win32 {

std::wstring Wide(std::string_view utf8) {
  const std::u16string text = text::DecodeUtf8Lenient(std::string(utf8));
  return std::wstring(text.begin(), text.end());
}

std::string Utf8(std::wstring_view wide) {
  return text::EncodeUtf8(std::u16string(wide.begin(), wide.end()), 0xFFFD);
}

std::string Utf8(const wchar_t* wide) {
  return wide != nullptr ? Utf8(std::wstring_view(wide)) : std::string();
}

}  // namespace platform::win32
