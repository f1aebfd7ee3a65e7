// Copying and deleting groups of files as Explorer's quiet file operation would, but
// with the file functions themselves: the shell's operation takes no long path
// ("\\?\"), so a signature folder deep in redirected application data would be out of
// its reach. The system matches the wildcards (FindFirstFileExW: letter case ignored,
// "*.*" matching every name, hidden names included). Every path is made absolute and
// long (win32::SystemPath), and a path on a mapped network drive is given in its
// network form, so that the operation does not depend on the drive mappings of the
// session that runs it. Every call is the wide one, so names outside the ANSI code
// page are copied and deleted like any other.
#include <windows.h>
#include <winnetwk.h>

#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "platform/file_operation.h"
#include "platform/file_system.h"
#include "platform/win32/long_path.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/windows_error.h"

namespace platform {
namespace {

// The first failure of a group operation, "<path>: <reason>"; the operation goes on
// with the other sources and throws it at the end.
class FirstFailure {
 public:
  void Note(const std::string& path, const std::string& reason) {
    if (failure_.empty()) failure_ = path + ": " + reason;
  }
  void Note(const std::string& path, DWORD code) { Note(path, win32::ErrorText(code)); }
  void ThrowIfAny() const {
    if (!failure_.empty()) throw std::runtime_error(failure_);
  }

 private:
  std::string failure_;
};

// The \\server\share form of a path on a mapped drive; any other path unchanged.
std::wstring NetworkForm(const std::wstring& path) {
  alignas(UNIVERSAL_NAME_INFOW) char buffer[4096];
  DWORD size = sizeof buffer;
  if (WNetGetUniversalNameW(path.c_str(), UNIVERSAL_NAME_INFO_LEVEL, buffer, &size) != NO_ERROR) return path;
  const wchar_t* universal = reinterpret_cast<const UNIVERSAL_NAME_INFOW*>(buffer)->lpUniversalName;
  return universal != nullptr && *universal != L'\0' ? std::wstring(universal) : path;
}

// The path as every call below takes it: long, absolute, independent of drive mappings,
// with no trailing separator ("folder\" stands for the folder).
std::wstring OperationPath(const std::string& path) {
  std::wstring full = win32::WithoutLongPathPrefix(win32::SystemPath(path));
  if (full.size() > 3 && full.back() == L'\\') full.pop_back();
  return win32::SystemPath(win32::Utf8(NetworkForm(full)));
}

std::wstring Child(const std::wstring& folder, std::wstring_view name) {
  return folder.back() == L'\\' ? folder + std::wstring(name) : folder + L'\\' + std::wstring(name);
}

std::string Shown(const std::wstring& path) { return win32::Utf8(win32::WithoutLongPathPrefix(path)); }

bool IsFolder(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The entries a source stands for: the system matches its last component. A source that
// matches nothing is a failure unless its last component holds a wildcard and its
// folder exists.
std::vector<std::wstring> Expand(const std::string& source, FirstFailure& failure) {
  std::vector<std::wstring> matches;
  const std::wstring path = OperationPath(source);
  const auto separator = path.find_last_of(L'\\');
  const std::wstring folder = path.substr(0, separator + 1);
  WIN32_FIND_DATAW found{};
  const HANDLE search =
      FindFirstFileExW(path.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const std::wstring_view name = found.cFileName;
      if (name != L"." && name != L"..") matches.push_back(folder + std::wstring(name));
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  const bool wildcard = path.find_first_of(L"*?", separator + 1) != std::wstring::npos;
  if (matches.empty() && !(wildcard && IsFolder(folder))) failure.Note(source, ERROR_FILE_NOT_FOUND);
  return matches;
}

// Makes `folder` and every missing folder above it.
DWORD EnsureFolder(const std::wstring& folder) {
  if (IsFolder(folder)) return ERROR_SUCCESS;
  if (CreateDirectoryW(folder.c_str(), nullptr)) return ERROR_SUCCESS;
  DWORD error = GetLastError();
  if (error == ERROR_PATH_NOT_FOUND) {
    const auto separator = folder.find_last_of(L'\\');
    const std::wstring parent =
        separator == std::wstring::npos ? std::wstring() : folder.substr(0, separator);
    if (parent.size() < folder.size() && !parent.empty() && parent.back() != L'?' &&
        EnsureFolder(parent) == ERROR_SUCCESS) {
      if (CreateDirectoryW(folder.c_str(), nullptr)) return ERROR_SUCCESS;
      error = GetLastError();
    }
  }
  return IsFolder(folder) ? ERROR_SUCCESS : error == ERROR_ALREADY_EXISTS ? ERROR_PATH_NOT_FOUND : error;
}

// Copies the file or folder `from` to `to`: a file over any file there (read-only
// too), a folder into the folder there with each of its entries in turn. Stops at the
// first failure.
void CopyEntry(const std::wstring& from, const std::wstring& to, FirstFailure& failure) {
  const DWORD attributes = GetFileAttributesW(from.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return failure.Note(Shown(from), GetLastError());
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    const DWORD existing = GetFileAttributesW(to.c_str());
    if (existing != INVALID_FILE_ATTRIBUTES && (existing & FILE_ATTRIBUTE_READONLY) != 0)
      SetFileAttributesW(to.c_str(), existing & ~FILE_ATTRIBUTE_READONLY);
    if (!CopyFileW(from.c_str(), to.c_str(), FALSE)) failure.Note(Shown(from), GetLastError());
    return;
  }
  if (!CreateDirectoryW(to.c_str(), nullptr) && !IsFolder(to)) return failure.Note(Shown(to), GetLastError());
  std::error_code error;
  for (const FolderEntry& entry : ListFolder(Shown(from), error)) {
    const std::wstring name = win32::Wide(entry.name);
    CopyEntry(Child(from, name), Child(to, name), failure);
  }
  if (error) failure.Note(Shown(from), error.message());
}

}  // namespace

void CopyFiles(const std::vector<std::string>& sources, const std::string& destinationFolder) {
  const std::wstring destination = OperationPath(destinationFolder);
  if (const DWORD error = EnsureFolder(destination); error != ERROR_SUCCESS)
    throw std::runtime_error(destinationFolder + ": " + win32::ErrorText(error));
  FirstFailure failure;
  for (const std::string& source : sources) {
    for (const std::wstring& match : Expand(source, failure)) {
      CopyEntry(match, Child(destination, std::wstring_view(match).substr(match.find_last_of(L'\\') + 1)),
                failure);
    }
  }
  failure.ThrowIfAny();
}

void DeleteFiles(const std::vector<std::string>& sources) {
  FirstFailure failure;
  for (const std::string& source : sources) {
    for (const std::wstring& match : Expand(source, failure)) {
      std::error_code error;
      RemoveTree(Shown(match), error);
      if (error) failure.Note(Shown(match), error.message());
    }
  }
  failure.ThrowIfAny();
}

}  // namespace platform
