#pragma once
#include <windows.h>

#include <cstdint>
#include <span>

#include "platform/backend.h"
#include "platform/error.h"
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

// Reads into all of buffer from offset on, in reads of at most 1 GiB: the bytes read,
// fewer only at the end of the file.
Result<std::size_t> readAllAt(HANDLE h, std::int64_t offset, std::span<char> buffer);

}  // namespace platform::win
