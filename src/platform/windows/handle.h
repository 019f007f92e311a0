#pragma once
#include <windows.h>

#include <cstdint>

namespace platform::win {

// Owns a kernel handle. Native calls give null on failure, Win32 ones
// INVALID_HANDLE_VALUE: both mean none.
class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE h) : h_(h) {}
  ~Handle() { reset(); }
  Handle(Handle&& other) noexcept : h_(other.release()) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      reset();
      h_ = other.release();
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  bool valid() const { return h_ != nullptr && h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }
  HANDLE release() {
    HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    return h;
  }
  void reset() {
    if (valid()) CloseHandle(h_);
    h_ = INVALID_HANDLE_VALUE;
  }

 private:
  HANDLE h_ = INVALID_HANDLE_VALUE;
};

inline HANDLE toHandle(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }
inline std::intptr_t toNative(HANDLE h) { return reinterpret_cast<std::intptr_t>(h); }

}  // namespace platform::win
