// The Windows replacement file: CreateFileW (CREATE_NEW) beside the target, WriteFile,
// FlushFileBuffers (unless the caller flushes), the old file's attributes, and MoveFileExW with
// MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, which replaces the target in one
// step on the same volume.
#include <windows.h>

#include <algorithm>
#include <stdexcept>

#include "platform/leftovers.h"
#include "platform/replacement_file.h"
#include "platform/win32/long_path.h"
#include "platform/win32/windows_error.h"

namespace platform {

namespace {

// Must run straight after the failed call, since another API call in between may overwrite the
// thread's last error.
[[noreturn]] void FailWithLastError() { throw std::runtime_error(win32::ErrorText(GetLastError())); }

}  // namespace

struct ReplacementFile::Impl {
  std::wstring target;
  std::wstring temporary;
  HANDLE file = INVALID_HANDLE_VALUE;
  Flush flush = Flush::OnCommit;
  Placement placement = Placement::Replace;
  bool committed = false;
};

ReplacementFile::ReplacementFile(const std::string& target, Flush flush, Placement placement)
    : impl_(std::make_unique<Impl>()) {
  impl_->target = win32::SystemPath(target);
  impl_->flush = flush;
  impl_->placement = placement;
  if (placement == Placement::Create) {
    impl_->temporary = impl_->target;
    impl_->file = CreateFileW(impl_->target.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (impl_->file == INVALID_HANDLE_VALUE) FailWithLastError();
  }
  for (int attempt = 0; impl_->file == INVALID_HANDLE_VALUE; ++attempt) {
    impl_->temporary = win32::SystemPath(TemporaryFileName(target));
    impl_->file = CreateFileW(impl_->temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (impl_->file == INVALID_HANDLE_VALUE && (GetLastError() != ERROR_FILE_EXISTS || attempt == 10))
      FailWithLastError();
  }
}

ReplacementFile::~ReplacementFile() {
  // Closing comes first: the file was opened without sharing, so DeleteFileW would fail while this
  // handle is open.
  if (impl_->file != INVALID_HANDLE_VALUE) CloseHandle(impl_->file);
  if (!impl_->committed) DeleteFileW(impl_->temporary.c_str());
}

void ReplacementFile::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    // WriteFile takes a 32-bit count, so a 3 GiB view goes out in chunks of at most 1 GiB.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
    DWORD written = 0;
    if (!WriteFile(impl_->file, bytes.data(), chunk, &written, nullptr)) FailWithLastError();
    bytes.remove_prefix(written);
  }
}

void ReplacementFile::Commit() {
  if (impl_->flush == Flush::OnCommit && !FlushFileBuffers(impl_->file)) FailWithLastError();
  const HANDLE file = impl_->file;
  impl_->file = INVALID_HANDLE_VALUE;
  if (!CloseHandle(file)) FailWithLastError();
  if (impl_->placement == Placement::Create) {
    impl_->committed = true;
    return;
  }
  const DWORD old = GetFileAttributesW(impl_->target.c_str());
  if (old != INVALID_FILE_ATTRIBUTES && (old & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    SetFileAttributesW(impl_->temporary.c_str(), old & ~FILE_ATTRIBUTE_READONLY);
  }
  if (!MoveFileExW(impl_->temporary.c_str(), impl_->target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    FailWithLastError();
  }
  impl_->committed = true;
}

}  // namespace platform
