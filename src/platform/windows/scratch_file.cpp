#include "platform/scratch_file.h"

#include <windows.h>

#include <algorithm>

#include "platform/backend.h"
#include "platform/windows/error.h"
#include "platform/windows/handle.h"
#include "platform/windows/wide.h"

namespace platform {
namespace {

constexpr std::size_t chunk = 1u << 30;  // ReadFile and WriteFile take 32-bit lengths

OVERLAPPED at(std::int64_t offset) {
  OVERLAPPED where{};
  where.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(offset));
  where.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(offset) >> 32);
  return where;
}

}  // namespace

Result<ScratchFile> backend::createScratchFile(const std::string& path) {
  auto wide = win::u16Path(path);
  if (!wide) return fail<ScratchFile>(win::win32Error(ERROR_INVALID_NAME));
  // Temporary: the system keeps it in memory while it can. Deletable while open, so that
  // a reader that is still on it does not stop its removal.
  win::Handle h = win::own(CreateFileW(wide->c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE,
                                       nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr));
  if (!h.valid()) return fail<ScratchFile>(win::lastError());
  return {ScratchFile(backend::adopt, win::toNative(h.release())), {}};
}

Error writeScratchAt(const ScratchFile& file, std::int64_t offset, std::string_view data) {
  while (!data.empty()) {
    OVERLAPPED where = at(offset);
    DWORD wrote = 0;
    if (!WriteFile(win::toHandle(file.get()), data.data(), static_cast<DWORD>(std::min(data.size(), chunk)), &wrote,
                   &where))
      return win::lastError();
    data.remove_prefix(wrote);
    offset += wrote;
  }
  return {};
}

Result<std::size_t> readScratchAt(const ScratchFile& file, std::int64_t offset, std::span<char> buffer) {
  return win::readAllAt(win::toHandle(file.get()), offset, buffer);
}

}  // namespace platform
