#include "platform/recycle_bin.h"

#include <windows.h>
#include <shellapi.h>
#include <sherrors.h>
#include <shobjidl.h>

#include <cstdio>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/backend.h"
#include "platform/entry.h"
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

// The shell's own delete, for the shells that do not carry out IFileOperation's.
backend::Moved shellDelete(const std::wstring& path) {
  std::wstring names = path;
  names.push_back(L'\0');  // one name, then the empty name that ends the list
  SHFILEOPSTRUCTW op{};
  op.wFunc = FO_DELETE;
  op.pFrom = names.c_str();
  op.fFlags = recycleFlags;
  if (SHFileOperationW(&op) != 0) return backend::Moved::failed;
  return op.fAnyOperationsAborted ? backend::Moved::aborted : backend::Moved::done;
}

// Through IFileOperation; nothing when the shell does not carry it out (Wine's answers
// E_NOTIMPL), so that the caller falls back on SHFileOperationW.
std::optional<backend::Moved> fileOperation(const std::wstring& path) {
  using backend::Moved;
  IFileOperation* rawOp = nullptr;
  if (FAILED(CoCreateInstance(__uuidof(FileOperation), nullptr, CLSCTX_ALL, IID_PPV_ARGS(&rawOp)))) return std::nullopt;
  win::ComPtr<IFileOperation> op(backend::adopt, rawOp);
  HRESULT hr = op.get()->SetOperationFlags(recycleFlags);
  if (hr == E_NOTIMPL) return std::nullopt;
  if (FAILED(hr)) return Moved::failed;
  IShellItem* rawItem = nullptr;
  if (FAILED(SHCreateItemFromParsingName(path.c_str(), nullptr, IID_PPV_ARGS(&rawItem)))) return Moved::failed;
  win::ComPtr<IShellItem> item(backend::adopt, rawItem);
  hr = op.get()->DeleteItem(item.get(), nullptr);
  if (SUCCEEDED(hr)) hr = op.get()->PerformOperations();
  if (hr == E_NOTIMPL) return std::nullopt;
  BOOL aborted = FALSE;
  if (hr == COPYENGINE_E_USER_CANCELLED || (SUCCEEDED(op.get()->GetAnyOperationsAborted(&aborted)) && aborted))
    return Moved::aborted;
  return FAILED(hr) ? Moved::failed : Moved::done;
}

// Whether the path still leads to the file with that identity.
bool reaches(const std::string& path, const Identity& id) {
  auto now = openEntry(path, Follow::no);
  if (!now.ok()) return false;
  auto got = entryIdentity(now.value());
  return got.ok() && got.value() == id;
}

// On the calling thread, which must be free to enter a single-threaded apartment. The
// folders on the way are held, so only the file's own name can have changed since it was
// opened: it is checked once more right before the shell takes the path.
backend::Moved shellRecycle(const std::string& path, const Identity& id) {
  win::ComScope com;
  auto wide = win::u16(path);
  if (!wide) return backend::Moved::failed;
  if (!reaches(path, id)) return backend::Moved::changed;
  if (auto moved = fileOperation(*wide)) return *moved;
  return shellDelete(*wide);
}

}  // namespace

backend::Moved backend::moveToRecycleBin(const Dir&, const std::string&, const Entry& file) {
  auto path = finalPath(file);
  auto id = entryIdentity(file);
  if (!path.ok() || !id.ok()) return Moved::failed;
  Moved moved = Moved::failed;
  // A thread of its own: the caller's thread may be in another apartment already.
  try {
    std::thread([&] { moved = shellRecycle(path.value(), id.value()); }).join();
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
