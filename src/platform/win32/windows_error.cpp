/*
 * Turns a Windows error code into one line of text that ends with the number, and gives
 * HandleTraits its CloseHandle call.
 */
#include "platform/win32/windows_error.h"

#include <windows.h>

#include "platform/win32/owned_win32.h"
#include "platform/win32/wide_text.h"
#include "text/trim.h"

namespace platform::win32 {

void HandleTraits::Close(void* handle) { CloseHandle(handle); }

std::string ErrorText(unsigned long code) {
  wchar_t buffer[512] = {};
  // Inserts stay unexpanded because no arguments are passed; on failure the length is 0 and only
  // the number is reported.
  const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                      code, 0, buffer, 512, nullptr);
  const std::string text(
      text::TrimEnd(std::string_view(win32::Utf8(std::wstring_view(buffer, length))), "\n\r ."));
  const std::string number = "error " + std::to_string(code);
  return text.empty() ? number : text + " (" + number + ")";
}

}  // namespace platform::win32
