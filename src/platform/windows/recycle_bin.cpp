#include "platform/recycle_bin.h"

#include <windows.h>
#include <shellapi.h>

#include <cstdio>

#include "platform/fault.h"
#include "platform/windows/com.h"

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

}  // namespace

Result<RecycleBinInfo> queryRecycleBin() {
  if (auto e = fault::check(fault::Op::queryRecycleBin, "")) return fail<RecycleBinInfo>(e);
  win::ComScope com;
  shQueryRBInfo info{sizeof(shQueryRBInfo), 0, 0, 0};
  HRESULT hr = SHQueryRecycleBinW(nullptr, reinterpret_cast<SHQUERYRBINFO*>(&info));
  if (hr != S_OK) return fail<RecycleBinInfo>(shellFailure("could not query the Recycle Bin", hr));
  return {RecycleBinInfo{info.size, info.items}, {}};
}

Error emptyRecycleBin() {
  if (auto e = fault::check(fault::Op::emptyRecycleBin, "")) return e;
  win::ComScope com;
  HRESULT hr = SHEmptyRecycleBinW(nullptr, nullptr, emptyFlags);
  if (hr == S_OK || static_cast<std::uint32_t>(hr) == nothingToEmpty) return {};
  return shellFailure("could not empty the Recycle Bin", hr);
}

}  // namespace platform
