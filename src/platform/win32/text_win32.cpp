// The file code page on Windows is the ANSI code page. Encoding asks for no "best fit"
// (which would write L for Ł) and notes when the substitute was used.
#include <windows.h>

#include <climits>

#include "platform/text.h"

namespace platform {

std::u16string DecodeAnsi(std::string_view bytes) {
  if (bytes.empty() || bytes.size() > INT_MAX) return {};
  const int length = static_cast<int>(bytes.size());
  const int needed = MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, nullptr, 0);
  if (needed <= 0) return {};
  std::u16string text(static_cast<size_t>(needed), u'\0');
  const int written =
      MultiByteToWideChar(CP_ACP, 0, bytes.data(), length, reinterpret_cast<wchar_t*>(text.data()), needed);
  text.resize(written > 0 ? static_cast<size_t>(written) : 0);
  return text;
}

bool EncodeAnsi(std::u16string_view text, std::string& out) {
  if (text.empty()) return true;
  if (text.size() > INT_MAX / 4) {  // callers convert pieces far smaller than this
    out.append(text.size(), '?');
    return false;
  }
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int length = static_cast<int>(text.size());
  BOOL usedDefault = FALSE;
  const int needed =
      WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, length, nullptr, 0, "?", &usedDefault);
  if (needed <= 0) {
    out.append(text.size(), '?');
    return false;
  }
  const std::size_t old = out.size();
  out.resize(old + static_cast<size_t>(needed));
  const int written = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide, length, out.data() + old,
                                          needed, "?", &usedDefault);
  out.resize(old + (written > 0 ? static_cast<size_t>(written) : 0));
  return written > 0 && !usedDefault;
}

}  // namespace platform
