/*
 * Turns a POSIX path into a Windows one by asking Wine, with a plain text replacement as the
 * fallback.
 */
#include "support/win32/windows_path.h"

#include <windows.h>

#include <algorithm>

#include "platform/win32/wide_text.h"

std::string WindowsPath(const std::string& path) {
  if (path.empty() || path.front() != '/') return path;
  using ToDos = WCHAR* (*)(const char*);
  // Looked up at run time because only Wine's kernel32 exports it.
  const auto toDos = reinterpret_cast<ToDos>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_dos_file_name")));
  WCHAR* dos = toDos != nullptr ? toDos(path.c_str()) : nullptr;
  if (dos == nullptr) {
    // For example, "/srv/sig" becomes "Z:\srv\sig".
    std::string windows = "Z:" + path;
    std::replace(windows.begin(), windows.end(), '/', '\\');
    return windows;
  }
  std::string windows = platform::win32::Utf8(dos);
  // Wine allocates the result on the process heap, so it is freed there.
  HeapFree(GetProcessHeap(), 0, dos);
  return windows;
}
