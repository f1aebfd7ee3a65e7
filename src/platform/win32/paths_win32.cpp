#include <windows.h>

#include <vector>

#include "platform/paths.h"
#include "platform/win32/wide_text.h"

namespace platform {

char PathSeparator() { return '\\'; }

// The module file name; the buffer grows until the whole path fits.
std::string ProgramPath() {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (length == 0) return {};
    if (length < buffer.size()) return win32::Utf8(std::wstring_view(buffer.data(), length));
    if (buffer.size() >= 32768) return {};
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace platform
