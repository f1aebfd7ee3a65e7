// Owned file descriptors and directory streams.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include "platform/owned.h"

namespace platform {

struct FileDescriptorTraits {
  using Handle = int;
  // Descriptor 0 is valid, so the empty value is -1, which open() returns on failure.
  static constexpr int kNone = -1;
  static void Close(int fd) { close(fd); }
};
using FileDescriptor = Owned<FileDescriptorTraits>;

struct DirectoryStreamTraits {
  using Handle = DIR*;
  static constexpr DIR* kNone = nullptr;
  // closedir also closes the stream's underlying descriptor, which must not be owned separately.
  static void Close(DIR* directory) { closedir(directory); }
};
using DirectoryStream = Owned<DirectoryStreamTraits>;

}  // namespace platform
