// Every call takes the long form of its path (win32::SystemPath), so that a signature
// folder deep in redirected application data works as a short one does.
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/file_system.h"
#include "platform/win32/long_path.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/windows_error.h"

namespace platform {

namespace {

// Windows error codes as std::error_code, in the system's own words.
class WindowsErrors : public std::error_category {
 public:
  const char* name() const noexcept override { return "windows"; }
  std::string message(int code) const override { return win32::ErrorText(static_cast<unsigned long>(code)); }
};

std::error_code ErrorCode(DWORD code) {
  if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND)
    return std::make_error_code(std::errc::no_such_file_or_directory);
  static const WindowsErrors category;
  return std::error_code(static_cast<int>(code), category);
}

DWORD Attributes(const std::string& path) { return GetFileAttributesW(win32::SystemPath(path).c_str()); }

std::filesystem::file_type TypeOf(DWORD attributes) {
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return std::filesystem::file_type::symlink;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return std::filesystem::file_type::directory;
  return std::filesystem::file_type::regular;
}

std::string Child(const std::string& folder, const std::string& name) {
  return !folder.empty() && (folder.back() == '\\' || folder.back() == '/') ? folder + name
                                                                            : folder + '\\' + name;
}

}  // namespace

bool FileExists(const std::string& path) {
  const DWORD attributes = Attributes(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::filesystem::path FileSystemPath(const std::string& path) {
  return std::filesystem::path(win32::SystemPath(path));
}

std::string PathText(const std::filesystem::path& path) {
  return win32::Utf8(win32::WithoutLongPathPrefix(path.native()));
}

std::vector<FolderEntry> ListFolder(const std::string& folder, std::error_code& error) {
  std::vector<FolderEntry> entries;
  error.clear();
  std::wstring pattern = win32::SystemPath(folder);
  if (pattern.empty()) {
    error = ErrorCode(ERROR_PATH_NOT_FOUND);
    return entries;
  }
  if (pattern.back() != L'\\') pattern += L'\\';
  pattern += L'*';
  WIN32_FIND_DATAW found{};
  const HANDLE search =
      FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
  if (search == INVALID_HANDLE_VALUE) {
    error = ErrorCode(GetLastError());
    return entries;
  }
  do {
    const std::wstring_view name = found.cFileName;
    if (name != L"." && name != L"..")
      entries.push_back(FolderEntry{win32::Utf8(name), TypeOf(found.dwFileAttributes)});
  } while (FindNextFileW(search, &found));
  const DWORD end = GetLastError();
  FindClose(search);
  if (end != ERROR_NO_MORE_FILES) {
    error = ErrorCode(end);
    entries.clear();
  }
  return entries;
}

// A folder's entries go first, each once; a link (reparse point) is removed itself.
void RemoveTree(const std::string& path, std::error_code& error) {
  error.clear();
  const std::wstring wide = win32::SystemPath(path);
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD reason = GetLastError();
    if (reason != ERROR_FILE_NOT_FOUND && reason != ERROR_PATH_NOT_FOUND) error = ErrorCode(reason);
    return;
  }
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0)
    SetFileAttributesW(wide.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
  if (TypeOf(attributes) != std::filesystem::file_type::directory) {
    const bool removed = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? RemoveDirectoryW(wide.c_str())
                                                                      : DeleteFileW(wide.c_str());
    if (!removed) error = ErrorCode(GetLastError());
    return;
  }
  std::error_code first;
  for (const FolderEntry& entry : ListFolder(path, first)) {
    std::error_code failure;
    RemoveTree(Child(path, entry.name), failure);
    if (failure && !first) first = failure;
  }
  if (!RemoveDirectoryW(wide.c_str()) && !first) first = ErrorCode(GetLastError());
  error = first;
}

EntryFacts LookAt(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(win32::SystemPath(path).c_str(), GetFileExInfoStandard, &data)) return {};
  EntryFacts facts;
  facts.link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  facts.folder = !facts.link && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (!facts.link && !facts.folder)
    facts.size = (static_cast<std::uintmax_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return facts;
}

// MOVEFILE_REPLACE_EXISTING may not be given for a folder: a folder is only renamed.
void MoveEntry(const std::string& from, const std::string& to) {
  const DWORD attributes = Attributes(from);
  const bool isFolder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (isFolder ? 0 : MOVEFILE_REPLACE_EXISTING);
  if (!MoveFileExW(win32::SystemPath(from).c_str(), win32::SystemPath(to).c_str(), flags))
    throw std::runtime_error(win32::ErrorText(GetLastError()));
}

bool ExchangeEntries(const std::string&, const std::string&) { return false; }

std::string EntryIdentity(const std::string& path) {
  const HANDLE entry =
      CreateFileW(win32::SystemPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (entry == INVALID_HANDLE_VALUE) return {};
  BY_HANDLE_FILE_INFORMATION info{};
  const BOOL read = GetFileInformationByHandle(entry, &info);
  CloseHandle(entry);
  if (!read) return {};
  const std::uint64_t index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(index);
}

// Every file below `folder`, links not followed.
void FlushTree(const std::string& folder) {
  std::error_code error;
  for (const FolderEntry& entry : ListFolder(folder, error)) {
    const std::string path = Child(folder, entry.name);
    if (entry.type == std::filesystem::file_type::directory) {
      FlushTree(path);
      continue;
    }
    if (entry.type != std::filesystem::file_type::regular) continue;
    const HANDLE file =
        CreateFileW(win32::SystemPath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool flushed = file != INVALID_HANDLE_VALUE && FlushFileBuffers(file);
    const DWORD reason = GetLastError();
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (!flushed) throw std::runtime_error("Could not flush " + path + ": " + win32::ErrorText(reason));
  }
  if (error) throw std::runtime_error("Could not flush " + folder + ": " + error.message());
}

// Nothing to flush (see FlushTree); a folder that is not there still fails.
void FlushTrees(const std::vector<std::string>& folders) {
  for (const std::string& folder : folders) FlushTree(folder);
}

void FlushFolder(const std::string& folder) {
  if (Attributes(folder) == INVALID_FILE_ATTRIBUTES)
    throw std::runtime_error("Could not flush " + folder + ": " + win32::ErrorText(GetLastError()));
}

}  // namespace platform
