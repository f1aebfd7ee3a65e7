// Owned Win32 handles (processes, tokens, snapshots, files). The header keeps
// <windows.h> out: a HANDLE is a void pointer.
#pragma once

#include <cstdint>

#include "platform/owned.h"

namespace platform::win32 {

struct HandleTraits {
  using Handle = void*;
  static constexpr void* kNone = nullptr;
  static void Close(void* handle);  // CloseHandle
};
using OwnedHandle = Owned<HandleTraits>;

// `handle` with INVALID_HANDLE_VALUE, which some calls return for none, as none.
inline void* NoneIfInvalid(void* handle) {
  return handle == reinterpret_cast<void*>(static_cast<std::intptr_t>(-1)) ? nullptr : handle;
}

}  // namespace platform::win32
