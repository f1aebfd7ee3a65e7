#include "platform/win32/long_path.h"

#include <windows.h>

#include <vector>

#include "platform/win32/wide_text.h"

namespace platform::win32 {

namespace {

constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kLongUncPrefix = L"\\\\?\\UNC\\";
constexpr std::wstring_view kDevicePrefix = L"\\\\.\\";

// GetFullPathNameW into a buffer as long as the answer needs; empty when it fails.
std::wstring FullPath(const std::wstring& path) {
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD length =
        GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
    if (length == 0) return {};
    if (length < buffer.size()) return std::wstring(buffer.data(), length);
    buffer.resize(length + 1);
  }
}

// "C:\..." (or "C:/...") and "\\server\...": the paths that name the same entry
// wherever the process stands.
bool IsFullyAbsolute(const std::wstring& path) {
  const auto separator = [](wchar_t c) { return c == L'\\' || c == L'/'; };
  if (path.size() >= 3 && path[1] == L':' && separator(path[2])) return true;
  return path.size() >= 3 && separator(path[0]) && separator(path[1]) && !separator(path[2]);
}

}  // namespace

std::wstring SystemPath(std::string_view path) {
  const std::wstring wide = Wide(path);
  if (!IsFullyAbsolute(wide) || wide.starts_with(kLongPrefix) || wide.starts_with(kDevicePrefix)) return wide;
  const std::wstring full = FullPath(wide);
  if (full.empty()) return wide;
  if (full.starts_with(kLongPrefix) || full.starts_with(kDevicePrefix)) return full;
  if (full.starts_with(L"\\\\")) return std::wstring(kLongUncPrefix) + full.substr(2);
  return std::wstring(kLongPrefix) + full;
}

std::wstring WithoutLongPathPrefix(std::wstring_view path) {
  if (path.starts_with(kLongUncPrefix)) return L"\\\\" + std::wstring(path.substr(kLongUncPrefix.size()));
  if (path.starts_with(kLongPrefix)) return std::wstring(path.substr(kLongPrefix.size()));
  return std::wstring(path);
}

}  // namespace platform::win32
