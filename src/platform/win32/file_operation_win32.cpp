// Copying and deleting through the shell's file operation, as Explorer does it but
// without a word to the user: flags 0x614 (no confirmation, no question before making
// a folder, no progress, no error dialog). Every path is made absolute first, and a
// path on a mapped network drive is given in its network form, so that the operation
// does not depend on the drive mappings of the session that runs it.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <winnetwk.h>

#include <vector>

#include "platform/file_operation.h"

namespace platform {
namespace {

constexpr FILEOP_FLAGS kQuietFlags = FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_SILENT | FOF_NOERRORUI;
static_assert(kQuietFlags == 0x614);

std::string AbsolutePath(const std::string& path) {
  std::vector<char> buffer(MAX_PATH);
  DWORD length = GetFullPathNameA(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
  if (length >= buffer.size()) {
    buffer.resize(length + 1);
    length = GetFullPathNameA(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
  }
  if (length == 0 || length >= buffer.size()) return path;
  return std::string(buffer.data(), length);
}

// The \\server\share form of a path on a mapped drive; any other path unchanged.
std::string NetworkForm(const std::string& path) {
  alignas(UNIVERSAL_NAME_INFOA) char buffer[2048];
  DWORD size = sizeof buffer;
  if (WNetGetUniversalNameA(path.c_str(), UNIVERSAL_NAME_INFO_LEVEL, buffer, &size) != NO_ERROR) return path;
  const char* universal = reinterpret_cast<const UNIVERSAL_NAME_INFOA*>(buffer)->lpUniversalName;
  return universal != nullptr && *universal != '\0' ? std::string(universal) : path;
}

std::string OperationPath(const std::string& path) { return NetworkForm(AbsolutePath(path)); }

// Whether anything but the "." and ".." entries matches the path, whose last component
// may hold wildcards.
bool MatchesSomething(const std::string& path) {
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA(path.c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return false;
  bool matched = false;
  do {
    const std::string name = found.cFileName;
    matched = name != "." && name != "..";
  } while (!matched && FindNextFileA(search, &found));
  FindClose(search);
  return matched;
}

bool IsFolder(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Whether a source that matches nothing stands for an empty set: its last component
// holds a wildcard and its folder exists.
bool MayMatchNothing(const std::string& path) {
  const auto separator = path.find_last_of("\\/");
  const std::string last = separator == std::string::npos ? path : path.substr(separator + 1);
  if (last.find_first_of("*?") == std::string::npos) return false;
  return separator != std::string::npos && IsFolder(path.substr(0, separator + 1));
}

// The entries separated by one zero character and ended by a second one.
std::string DoubleNulList(const std::vector<std::string>& entries) {
  std::string list;
  for (const std::string& entry : entries) list += entry + '\0';
  return list + '\0';
}

// The sources made operation-ready. A source that matches nothing is left out, as
// there is nothing of it to copy or delete; unless it may match nothing, that makes
// `complete` false.
std::vector<std::string> ExistingSources(const std::vector<std::string>& sources, bool& complete) {
  std::vector<std::string> paths;
  for (const std::string& source : sources) {
    const std::string path = OperationPath(source);
    if (MatchesSomething(path)) {
      paths.push_back(path);
    } else if (!MayMatchNothing(path)) {
      complete = false;
    }
  }
  return paths;
}

bool EnsureFolder(const std::string& folder) {
  const int result = SHCreateDirectoryExA(nullptr, folder.c_str(), nullptr);
  if (result == ERROR_SUCCESS || result == ERROR_ALREADY_EXISTS || result == ERROR_FILE_EXISTS) {
    return IsFolder(folder);
  }
  return false;
}

bool RunOperation(UINT function, const std::vector<std::string>& sources, const std::string* destination) {
  const std::string from = DoubleNulList(sources);
  const std::string to = destination != nullptr ? DoubleNulList({*destination}) : std::string();
  SHFILEOPSTRUCTA operation{};
  operation.hwnd = nullptr;
  operation.wFunc = function;
  operation.pFrom = from.c_str();
  operation.pTo = destination != nullptr ? to.c_str() : nullptr;
  operation.fFlags = kQuietFlags;
  const int result = SHFileOperationA(&operation);
  return result == 0 && !operation.fAnyOperationsAborted;
}

}  // namespace

bool CopyFiles(const std::vector<std::string>& sources, const std::string& destinationFolder) {
  const std::string destination = OperationPath(destinationFolder);
  if (!EnsureFolder(destination)) return false;
  bool complete = true;
  const std::vector<std::string> existing = ExistingSources(sources, complete);
  if (existing.empty()) return complete;
  return RunOperation(FO_COPY, existing, &destination) && complete;
}

bool DeleteFiles(const std::vector<std::string>& sources) {
  bool complete = true;
  const std::vector<std::string> existing = ExistingSources(sources, complete);
  if (existing.empty()) return complete;
  return RunOperation(FO_DELETE, existing, nullptr) && complete;
}

}  // namespace platform
