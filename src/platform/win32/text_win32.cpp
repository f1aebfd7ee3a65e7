// The code pages on Windows are the system's own, the file code page the ANSI code page.
// Encoding asks for no "best fit" (which would write L for Ł) and notes when the
// substitute was used.
#include <windows.h>

#include <algorithm>
#include <climits>
#include <iterator>

#include "platform/text.h"

namespace platform {

namespace {

// The number Windows knows `codePage` by: CP_ACP for kFileCodePage, for a number that is
// not one of kSingleByteCodePages and for one this system lacks.
UINT SystemCodePage(CodePage codePage) {
  const bool listed = std::find(std::begin(kSingleByteCodePages), std::end(kSingleByteCodePages), codePage) !=
                      std::end(kSingleByteCodePages);
  return listed && IsValidCodePage(codePage) ? codePage : CP_ACP;
}

}  // namespace

std::u16string DecodeAnsi(std::string_view bytes, CodePage codePage) {
  if (bytes.empty() || bytes.size() > INT_MAX) return {};
  const UINT system = SystemCodePage(codePage);
  const int length = static_cast<int>(bytes.size());
  const int needed = MultiByteToWideChar(system, 0, bytes.data(), length, nullptr, 0);
  if (needed <= 0) return {};
  std::u16string text(static_cast<size_t>(needed), u'\0');
  const int written =
      MultiByteToWideChar(system, 0, bytes.data(), length, reinterpret_cast<wchar_t*>(text.data()), needed);
  text.resize(written > 0 ? static_cast<size_t>(written) : 0);
  return text;
}

bool EncodeAnsi(std::u16string_view text, std::string& out, CodePage codePage) {
  if (text.empty()) return true;
  if (text.size() > INT_MAX / 4) {  // callers convert pieces far smaller than this
    out.append(text.size(), '?');
    return false;
  }
  const UINT system = SystemCodePage(codePage);
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int length = static_cast<int>(text.size());
  BOOL usedDefault = FALSE;
  const int needed =
      WideCharToMultiByte(system, WC_NO_BEST_FIT_CHARS, wide, length, nullptr, 0, "?", &usedDefault);
  if (needed <= 0) {
    out.append(text.size(), '?');
    return false;
  }
  const std::size_t old = out.size();
  out.resize(old + static_cast<size_t>(needed));
  const int written = WideCharToMultiByte(system, WC_NO_BEST_FIT_CHARS, wide, length, out.data() + old,
                                          needed, "?", &usedDefault);
  out.resize(old + (written > 0 ? static_cast<size_t>(written) : 0));
  return written > 0 && !usedDefault;
}

}  // namespace platform
