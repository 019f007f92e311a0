#include "platform/recycle_bin.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <system_error>
#include <thread>

#include "platform/backend.h"
#include "platform/recycle_move.h"
#include "platform/windows/com.h"
#include "platform/windows/wide.h"

namespace platform {
namespace {

// SHQUERYRBINFO as the shell lays it out on 64-bit Windows.
struct shQueryRBInfo {
  std::uint32_t cbSize;
  std::uint32_t padding;
  std::int64_t size;
  std::int64_t items;
};
static_assert(sizeof(shQueryRBInfo) == 24);

constexpr DWORD emptyFlags = SHERB_NOCONFIRMATION | SHERB_NOPROGRESSUI | SHERB_NOSOUND;
constexpr std::uint32_t nothingToEmpty = 0x8000FFFF;  // E_UNEXPECTED

Error shellFailure(const char* what, HRESULT hr) {
  char text[96];
  std::snprintf(text, sizeof text, "%s (0x%x)", what, static_cast<unsigned>(static_cast<std::uint32_t>(hr)));
  return makeError(Errc::other, text);
}

// No progress window, no confirmation, no error dialog, into the Recycle Bin, and the
// shell's own question before a file that does not fit it would be deleted for good.
constexpr FILEOP_FLAGS recycleFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_ALLOWUNDO | FOF_NOERRORUI | FOF_WANTNUKEWARNING;
static_assert(recycleFlags == 0x4454);

// On the calling thread, which must be free to enter a single-threaded apartment.
backend::Moved shellDelete(const std::wstring& names) {
  win::ComScope com;
  SHFILEOPSTRUCTW op{};
  op.wFunc = FO_DELETE;
  op.pFrom = names.c_str();
  op.fFlags = recycleFlags;
  if (SHFileOperationW(&op) != 0) return backend::Moved::failed;
  return op.fAnyOperationsAborted ? backend::Moved::aborted : backend::Moved::done;
}

}  // namespace

backend::Moved backend::moveToRecycleBin(const std::string& path) {
  auto names = win::u16(path);
  if (!names) return Moved::failed;
  names->push_back(L'\0');  // one name, then the empty name that ends the list
  Moved moved = Moved::failed;
  // A thread of its own: the caller's thread may be in another apartment already.
  try {
    std::thread([&] { moved = shellDelete(*names); }).join();
  } catch (const std::system_error&) {
    return Moved::failed;
  }
  return moved;
}

Result<RecycleBinInfo> backend::queryRecycleBin() {
  win::ComScope com;
  shQueryRBInfo info{sizeof(shQueryRBInfo), 0, 0, 0};
  HRESULT hr = SHQueryRecycleBinW(nullptr, reinterpret_cast<SHQUERYRBINFO*>(&info));
  if (hr != S_OK) return fail<RecycleBinInfo>(shellFailure("could not query the Recycle Bin", hr));
  return {RecycleBinInfo{info.size, info.items}, {}};
}

Error backend::emptyRecycleBin() {
  win::ComScope com;
  HRESULT hr = SHEmptyRecycleBinW(nullptr, nullptr, emptyFlags);
  if (hr == S_OK || static_cast<std::uint32_t>(hr) == nothingToEmpty) return {};
  return shellFailure("could not empty the Recycle Bin", hr);
}

}  // namespace platform
