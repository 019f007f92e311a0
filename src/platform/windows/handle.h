#pragma once
#include <windows.h>

#include <cstdint>

#include "platform/backend.h"
#include "platform/scoped_handle.h"

namespace platform::win {

// A kernel handle. Native calls give null on failure, Win32 ones INVALID_HANDLE_VALUE:
// both mean none.
struct HandleTraits {
  using Value = HANDLE;
  static Value invalid() { return INVALID_HANDLE_VALUE; }
  static bool valid(Value h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
  static void close(Value h) { CloseHandle(h); }
};
using Handle = ScopedHandle<HandleTraits>;

inline Handle own(HANDLE h) { return Handle(backend::adopt, h); }

inline HANDLE toHandle(std::intptr_t native) { return reinterpret_cast<HANDLE>(native); }
inline std::intptr_t toNative(HANDLE h) { return reinterpret_cast<std::intptr_t>(h); }

}  // namespace platform::win
