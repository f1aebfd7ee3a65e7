// One resource of the system (a file descriptor, a directory stream, a handle) owned by
// one object and released exactly once, when that object goes. `Traits` names the
// handle type, its "none" value, and how the handle is released.
#pragma once

#include <utility>

namespace platform {

template <typename Traits>
class Owned {
 public:
  using Handle = typename Traits::Handle;

  Owned() = default;
  explicit Owned(Handle handle) : handle_(handle) {}
  ~Owned() { Reset(); }
  Owned(Owned&& other) noexcept : handle_(other.Release()) {}
  Owned& operator=(Owned&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = other.Release();
    }
    return *this;
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;

  Handle get() const { return handle_; }
  explicit operator bool() const { return handle_ != Traits::kNone; }

  // Gives up ownership: the handle is the caller's to release.
  Handle Release() { return std::exchange(handle_, Traits::kNone); }

  void Reset() {
    if (handle_ != Traits::kNone) Traits::Close(std::exchange(handle_, Traits::kNone));
  }

 private:
  Handle handle_ = Traits::kNone;
};

}  // namespace platform
