#pragma once
// One owner for every kind of system handle. A kind is a traits type:
//   struct Traits {
//     using Value = ...;                   // the raw handle
//     static Value invalid();              // the value that means none
//     static void close(Value v);          // gives up a valid value
//     static bool valid(Value v);          // optional: when more than one value means none
//   };
// A raw value is adopted only through the backend's tag (platform/backend.h), so no code
// outside the backends can make a handle out of an integer.
#include <cstdint>
#include <utility>

namespace platform {

namespace backend {
struct Adopt;
}

template <class Traits>
class ScopedHandle {
 public:
  using Value = typename Traits::Value;

  ScopedHandle() = default;
  ScopedHandle(const backend::Adopt&, Value value) : value_(value) {}
  ~ScopedHandle() { reset(); }
  ScopedHandle(ScopedHandle&& other) noexcept : value_(other.release()) {}
  ScopedHandle& operator=(ScopedHandle&& other) noexcept {
    if (this != &other) {
      reset();
      value_ = other.release();
    }
    return *this;
  }
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;

  bool valid() const {
    if constexpr (requires { Traits::valid(value_); }) return Traits::valid(value_);
    else return value_ != Traits::invalid();
  }
  Value get() const { return value_; }
  Value release() { return std::exchange(value_, Traits::invalid()); }
  void reset() {
    if (valid()) Traits::close(value_);
    value_ = Traits::invalid();
  }

 private:
  Value value_ = Traits::invalid();
};

// A file or folder the system holds open: a descriptor on the host, a HANDLE on Windows,
// closed the one way each backend knows. The kind keeps folders, entries and files apart.
void closeSystemHandle(std::intptr_t handle);
template <class Kind>
struct SystemHandleTraits {
  using Value = std::intptr_t;
  static constexpr Value invalid() { return -1; }
  static void close(Value handle) { closeSystemHandle(handle); }
};
template <class Kind>
using SystemHandle = ScopedHandle<SystemHandleTraits<Kind>>;

}  // namespace platform
