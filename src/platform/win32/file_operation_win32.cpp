// Copying and deleting through the shell's file operation, as Explorer does it but
// without a word to the user: flags 0x614 (no confirmation, no question before making
// a folder, no progress, no error dialog). Every path is made absolute first, and a
// path on a mapped network drive is given in its network form, so that the operation
// does not depend on the drive mappings of the session that runs it. Every call is the
// wide one, so names outside the ANSI code page are copied and deleted like any other.
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <winnetwk.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/file_operation.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/windows_error.h"

namespace platform {
namespace {

constexpr FILEOP_FLAGS kQuietFlags = FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_SILENT | FOF_NOERRORUI;
static_assert(kQuietFlags == 0x614);

std::wstring AbsolutePath(const std::wstring& path) {
  std::vector<wchar_t> buffer(MAX_PATH);
  DWORD length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
  if (length >= buffer.size()) {
    buffer.resize(length + 1);
    length = GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
  }
  if (length == 0 || length >= buffer.size()) return path;
  return std::wstring(buffer.data(), length);
}

// The \\server\share form of a path on a mapped drive; any other path unchanged.
std::wstring NetworkForm(const std::wstring& path) {
  alignas(UNIVERSAL_NAME_INFOW) char buffer[4096];
  DWORD size = sizeof buffer;
  if (WNetGetUniversalNameW(path.c_str(), UNIVERSAL_NAME_INFO_LEVEL, buffer, &size) != NO_ERROR) return path;
  const wchar_t* universal = reinterpret_cast<const UNIVERSAL_NAME_INFOW*>(buffer)->lpUniversalName;
  return universal != nullptr && *universal != L'\0' ? std::wstring(universal) : path;
}

// The path made absolute and independent of drive mappings, in the wide form that
// every call below takes.
std::wstring OperationPath(const std::string& path) { return NetworkForm(AbsolutePath(win32::Wide(path))); }

// Whether anything but the "." and ".." entries matches the path, whose last component
// may hold wildcards.
bool MatchesSomething(const std::wstring& path) {
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileW(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  bool matched = false;
  do {
    const std::wstring name = found.cFileName;
    matched = name != L"." && name != L"..";
  } while (!matched && FindNextFileW(search, &found));
  FindClose(search);
  return matched;
}

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Whether a source that matches nothing stands for an empty set: its last component
// holds a wildcard and its folder exists.
bool MayMatchNothing(const std::wstring& path) {
  const auto separator = path.find_last_of(L"\\/");
  const std::wstring last = separator == std::wstring::npos ? path : path.substr(separator + 1);
  if (last.find_first_of(L"*?") == std::wstring::npos) return false;
  return separator != std::wstring::npos && IsFolder(path.substr(0, separator + 1));
}

// The entries separated by one zero character and ended by a second one.
std::wstring DoubleNulList(const std::vector<std::wstring>& entries) {
  std::wstring list;
  for (const std::wstring& entry : entries) list += entry + L'\0';
  return list + L'\0';
}

// The sources made operation-ready. A source that matches nothing is left out, as
// there is nothing of it to copy or delete; unless it may match nothing, that makes
// `complete` false.
// The sources that match something, as the shell takes them; `missing` names the first
// that may not match nothing but does.
std::vector<std::wstring> ExistingSources(const std::vector<std::string>& sources, std::string& missing) {
  std::vector<std::wstring> paths;
  for (const std::string& source : sources) {
    std::wstring path = OperationPath(source);
    if (MatchesSomething(path)) {
      paths.push_back(std::move(path));
    } else if (!MayMatchNothing(path) && missing.empty()) {
      missing = source + ": " + win32::ErrorText(ERROR_FILE_NOT_FOUND);
    }
  }
  return paths;
}

bool EnsureFolder(const std::wstring& folder) {
  const int result = SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  if (result == ERROR_SUCCESS || result == ERROR_ALREADY_EXISTS || result == ERROR_FILE_EXISTS) {
    return IsFolder(folder);
  }
  return false;
}

// Runs the shell's operation; throws with the shell's code when it fails or stops.
void RunOperation(UINT function, const std::vector<std::wstring>& sources, const std::wstring* destination) {
  const std::wstring from = DoubleNulList(sources);
  const std::wstring to = destination != nullptr ? DoubleNulList({*destination}) : std::wstring();
  SHFILEOPSTRUCTW operation{};
  operation.hwnd = nullptr;
  operation.wFunc = function;
  operation.pFrom = from.c_str();
  operation.pTo = destination != nullptr ? to.c_str() : nullptr;
  operation.fFlags = kQuietFlags;
  const int result = SHFileOperationW(&operation);
  if (result != 0) {
    throw std::runtime_error(win32::Utf8(sources.front()) + ": the shell's file operation failed: " +
                             win32::ErrorText(static_cast<unsigned long>(result)));
  }
  if (operation.fAnyOperationsAborted)
    throw std::runtime_error(win32::Utf8(sources.front()) + ": the shell's file operation was stopped");
}

}  // namespace

void CopyFiles(const std::vector<std::string>& sources, const std::string& destinationFolder) {
  const std::wstring destination = OperationPath(destinationFolder);
  if (!EnsureFolder(destination))
    throw std::runtime_error(destinationFolder + ": " + win32::ErrorText(ERROR_PATH_NOT_FOUND));
  std::string missing;
  const std::vector<std::wstring> existing = ExistingSources(sources, missing);
  if (!existing.empty()) RunOperation(FO_COPY, existing, &destination);
  if (!missing.empty()) throw std::runtime_error(missing);
}

void DeleteFiles(const std::vector<std::string>& sources) {
  std::string missing;
  const std::vector<std::wstring> existing = ExistingSources(sources, missing);
  if (!existing.empty()) RunOperation(FO_DELETE, existing, nullptr);
  if (!missing.empty()) throw std::runtime_error(missing);
}

}  // namespace platform
