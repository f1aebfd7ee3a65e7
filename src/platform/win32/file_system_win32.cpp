#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/file_system.h"
#include "platform/win32/wide_text.h"
#include "platform/win32/windows_error.h"

namespace platform {

bool FileExists(const std::string& path) {
  const DWORD attributes = GetFileAttributesW(win32::Wide(path).c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::filesystem::path FileSystemPath(const std::string& path) {
  return std::filesystem::path(win32::Wide(path));
}

std::string PathText(const std::filesystem::path& path) { return win32::Utf8(path.native()); }

EntryFacts LookAt(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(win32::Wide(path).c_str(), GetFileExInfoStandard, &data)) return {};
  EntryFacts facts;
  facts.link = (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  facts.folder = !facts.link && (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  if (!facts.link && !facts.folder)
    facts.size = (static_cast<std::uintmax_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return facts;
}

// MOVEFILE_REPLACE_EXISTING may not be given for a folder: a folder is only renamed.
void MoveEntry(const std::string& from, const std::string& to) {
  const DWORD attributes = GetFileAttributesW(win32::Wide(from).c_str());
  const bool isFolder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const DWORD flags = MOVEFILE_WRITE_THROUGH | (isFolder ? 0 : MOVEFILE_REPLACE_EXISTING);
  if (!MoveFileExW(win32::Wide(from).c_str(), win32::Wide(to).c_str(), flags))
    throw std::runtime_error(win32::ErrorText(GetLastError()));
}

bool ExchangeEntries(const std::string&, const std::string&) { return false; }

std::string EntryIdentity(const std::string& path) {
  const HANDLE entry =
      CreateFileW(win32::Wide(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (entry == INVALID_HANDLE_VALUE) return {};
  BY_HANDLE_FILE_INFORMATION info{};
  const BOOL read = GetFileInformationByHandle(entry, &info);
  CloseHandle(entry);
  if (!read) return {};
  const std::uint64_t index = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  return std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(index);
}

void FlushTree(const std::string& folder) {
  std::error_code error;
  for (std::filesystem::recursive_directory_iterator it(FileSystemPath(folder), error), end;
       !error && it != end; it.increment(error)) {
    if (!it->is_regular_file(error) || error) continue;
    const HANDLE file = CreateFileW(it->path().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const bool flushed = file != INVALID_HANDLE_VALUE && FlushFileBuffers(file);
    const DWORD reason = GetLastError();
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    if (!flushed)
      throw std::runtime_error("Could not flush " + PathText(it->path()) + ": " + win32::ErrorText(reason));
  }
  if (error) throw std::runtime_error("Could not flush " + folder + ": " + error.message());
}

// Nothing to flush (see FlushTree); a folder that is not there still fails.
void FlushFolder(const std::string& folder) {
  const DWORD attributes = GetFileAttributesW(win32::Wide(folder).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES)
    throw std::runtime_error("Could not flush " + folder + ": " + win32::ErrorText(GetLastError()));
}

}  // namespace platform
