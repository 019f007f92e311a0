/*
 * Closes system handles kept as integers, and reads a file range at an explicit offset, going on
 * after short reads until the buffer is full or the file ends.
 */
#include "platform/windows/handle.h"

#include <algorithm>

#include "platform/windows/error.h"

namespace platform {

void closeSystemHandle(std::intptr_t handle) { CloseHandle(win::toHandle(handle)); }

}  // namespace platform

namespace platform::win {

Result<std::size_t> readAllAt(HANDLE h, std::int64_t offset, std::span<char> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    // OVERLAPPED takes the position as two 32-bit halves: 5 GiB becomes OffsetHigh 1 and Offset
    // 0x40000000.
    const auto at = static_cast<std::uint64_t>(offset) + done;
    OVERLAPPED where{};
    where.Offset = static_cast<DWORD>(at);
    where.OffsetHigh = static_cast<DWORD>(at >> 32);
    DWORD want = static_cast<DWORD>(std::min<std::size_t>(buffer.size() - done, 1u << 30));
    DWORD got = 0;
    if (!ReadFile(h, buffer.data() + done, want, &got, &where)) {
      // With an OVERLAPPED, a synchronous read at or past the end fails with this code instead of
      // returning 0 bytes, so both count as the end.
      if (GetLastError() == ERROR_HANDLE_EOF) break;
      return fail<std::size_t>(lastError());
    }
    if (got == 0) break;
    done += got;
  }
  return {done, {}};
}

}  // namespace platform::win
