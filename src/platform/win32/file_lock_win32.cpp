#include <windows.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "platform/file_lock.h"
#include "platform/win32/long_path.h"
#include "platform/win32/owned_win32.h"
#include "platform/win32/windows_error.h"

namespace platform {

namespace {

// How long a file that is going away, or a folder made again, may keep the attempts
// going: longer than any run holds the lock.
constexpr auto kGiveUpAfter = std::chrono::minutes(2);
constexpr auto kPause = std::chrono::milliseconds(20);

}  // namespace

struct FileLock::LockedFile {
  win32::OwnedHandle handle;
};

FileLock::FileLock(const std::string& path, const std::function<void()>& prepare,
                   std::chrono::milliseconds wait)
    : path_(path) {
  const auto held = std::chrono::steady_clock::now() + wait;
  const std::wstring wide = win32::SystemPath(path);
  const auto giveUp = std::chrono::steady_clock::now() + kGiveUpAfter;
  win32::OwnedHandle file;
  for (;;) {
    prepare();
    file = win32::OwnedHandle(win32::NoneIfInvalid(CreateFileW(
        wide.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr)));
    if (file) break;
    const DWORD error = GetLastError();
    const bool going =
        error == ERROR_ACCESS_DENIED && GetFileAttributesW(wide.c_str()) != INVALID_FILE_ATTRIBUTES;
    const bool folderGone = error == ERROR_PATH_NOT_FOUND;
    if (!(going || folderGone) || std::chrono::steady_clock::now() > giveUp)
      throw std::runtime_error("Could not create " + path + ": " + win32::ErrorText(error));
    std::this_thread::sleep_for(kPause);
  }
  for (;;) {
    OVERLAPPED whole{};
    if (LockFileEx(file.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD, MAXDWORD,
                   &whole))
      break;
    const DWORD error = GetLastError();
    if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING)
      throw std::runtime_error("Could not lock " + path + ": " + win32::ErrorText(error));
    if (std::chrono::steady_clock::now() >= held) throw LockWaitExpired(path + " is held by another process");
    std::this_thread::sleep_for(kPause);
  }
  file_ = std::make_unique<LockedFile>(LockedFile{std::move(file)});
}

// Closing the last handle removes the file (FILE_FLAG_DELETE_ON_CLOSE) and the lock.
FileLock::~FileLock() = default;

}  // namespace platform
