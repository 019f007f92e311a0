#include "platform/recycle_bin.h"

#include <windows.h>
#include <knownfolders.h>
#include <oleauto.h>
#include <shellapi.h>
#include <sherrors.h>
#include <shlguid.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <shobjidl.h>

#include <cstdio>
#include <optional>
#include <system_error>
#include <thread>

#include "platform/backend.h"
#include "platform/entry.h"
#include "platform/recycle_move.h"
#include "platform/windows/com.h"
#include "platform/windows/file_info.h"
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

// The columns of the Recycle Bin folder: the storage's name and size, and where and when
// an item was deleted from.
constexpr GUID storageFormat = {0xb725f130, 0x47ef, 0x101a, {0xa5, 0xf1, 0x02, 0x60, 0x8c, 0x9e, 0xeb, 0xac}};
constexpr SHCOLUMNID nameColumn{storageFormat, 10};  // PID_STG_NAME
constexpr SHCOLUMNID sizeColumn{storageFormat, 12};  // PID_STG_SIZE
constexpr SHCOLUMNID fromColumn{PSGUID_DISPLACED, PID_DISPLACED_FROM};
constexpr SHCOLUMNID dateColumn{PSGUID_DISPLACED, PID_DISPLACED_DATE};

// A column of the item as the shell gives it; VT_EMPTY when it gives none.
struct Variant {
  VARIANT v;
  Variant() { VariantInit(&v); }
  ~Variant() { VariantClear(&v); }
  Variant(const Variant&) = delete;
  Variant& operator=(const Variant&) = delete;
};

std::int64_t fileTimeMs(const FILETIME& t) {
  return win::unixMs(static_cast<std::int64_t>((std::uint64_t{t.dwHighDateTime} << 32) | t.dwLowDateTime));
}

bool textOf(IShellFolder2* folder, PCUITEMID_CHILD item, const SHCOLUMNID& column, std::string& out) {
  Variant value;
  if (FAILED(folder->GetDetailsEx(item, &column, &value.v)) || value.v.vt != VT_BSTR || !value.v.bstrVal) return false;
  out = win::toUtf8(value.v.bstrVal);
  return true;
}

std::optional<std::int64_t> numberOf(IShellFolder2* folder, PCUITEMID_CHILD item, const SHCOLUMNID& column) {
  Variant value;
  if (FAILED(folder->GetDetailsEx(item, &column, &value.v))) return std::nullopt;
  switch (value.v.vt) {
    case VT_UI8: return static_cast<std::int64_t>(value.v.ullVal);
    case VT_I8: return value.v.llVal;
    case VT_UI4: return value.v.ulVal;
    case VT_I4: return value.v.lVal;
    default: return std::nullopt;
  }
}

// A column's text as the shell shows it in the folder's view, for what GetDetailsEx
// does not give (Wine's shell gives only these).
std::string shownText(IShellFolder2* folder, PCUITEMID_CHILD item, const SHCOLUMNID& column) {
  for (UINT at = 0;; ++at) {
    SHCOLUMNID id{};
    if (FAILED(folder->MapColumnToSCID(at, &id))) return {};
    if (id.fmtid != column.fmtid || id.pid != column.pid) continue;
    SHELLDETAILS details{};
    wchar_t* text = nullptr;
    if (FAILED(folder->GetDetailsOf(item, at, &details)) || FAILED(StrRetToStrW(&details.str, item, &text))) return {};
    std::string out = win::toUtf8(text);
    CoTaskMemFree(text);
    return out;
  }
}

// The date as the shell gives it, in UTC; failing that (Wine's shell), the date it shows,
// read in the user's format as local time. 0 when neither reads.
std::int64_t dateOf(IShellFolder2* folder, PCUITEMID_CHILD item) {
  Variant value;
  SYSTEMTIME utc{}, local{};
  FILETIME t{};
  if (SUCCEEDED(folder->GetDetailsEx(item, &dateColumn, &value.v)) && value.v.vt == VT_DATE)
    return VariantTimeToSystemTime(value.v.date, &utc) && SystemTimeToFileTime(&utc, &t) ? fileTimeMs(t) : 0;
  std::wstring shown;
  if (auto text = win::u16(shownText(folder, item, dateColumn))) shown = *text;
  // Windows puts marks of writing direction around the parts of a date it shows.
  std::erase_if(shown, [](wchar_t c) { return c == 0x200e || c == 0x200f; });
  DATE date = 0;
  if (shown.empty() || FAILED(VarDateFromStr(shown.data(), LOCALE_USER_DEFAULT, 0, &date))) return 0;
  if (!VariantTimeToSystemTime(date, &local) || !TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc) ||
      !SystemTimeToFileTime(&utc, &t))
    return 0;
  return fileTimeMs(t);
}

RecycledItem describe(IShellFolder2* folder, PCUITEMID_CHILD item) {
  RecycledItem out;
  if (!textOf(folder, item, nameColumn, out.name)) out.name = shownText(folder, item, nameColumn);
  if (!textOf(folder, item, fromColumn, out.from)) out.from = shownText(folder, item, fromColumn);
  // The size shown is rounded to kilobytes: no size rather than a wrong one.
  out.size = numberOf(folder, item, sizeColumn).value_or(-1);
  out.deletedMs = dateOf(folder, item);
  return out;
}

// On the calling thread, which must be free to enter a single-threaded apartment.
Result<std::vector<RecycledItem>> shellItems() {
  using Items = std::vector<RecycledItem>;
  win::ComScope com;
  IShellItem* rawBin = nullptr;
  HRESULT hr = SHGetKnownFolderItem(FOLDERID_RecycleBinFolder, KF_FLAG_DEFAULT, nullptr, IID_PPV_ARGS(&rawBin));
  if (FAILED(hr)) return fail<Items>(shellFailure("could not open the Recycle Bin", hr));
  win::ComPtr<IShellItem> bin(backend::adopt, rawBin);
  IShellFolder2* rawFolder = nullptr;
  hr = bin.get()->BindToHandler(nullptr, BHID_SFObject, IID_PPV_ARGS(&rawFolder));
  if (FAILED(hr)) return fail<Items>(shellFailure("could not open the Recycle Bin", hr));
  win::ComPtr<IShellFolder2> folder(backend::adopt, rawFolder);
  IEnumIDList* rawList = nullptr;
  hr = folder.get()->EnumObjects(nullptr, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN, &rawList);
  Result<Items> out;
  if (hr == S_FALSE || !rawList) return out;  // nothing in it
  if (FAILED(hr)) return fail<Items>(shellFailure("could not list the Recycle Bin", hr));
  win::ComPtr<IEnumIDList> list(backend::adopt, rawList);
  for (;;) {
    PITEMID_CHILD item = nullptr;
    if (list.get()->Next(1, &item, nullptr) != S_OK) break;
    out.value().push_back(describe(folder.get(), item));
    CoTaskMemFree(item);
  }
  return out;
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

Result<std::vector<RecycledItem>> backend::listRecycleBin() {
  Result<std::vector<RecycledItem>> out;
  // A thread of its own, as for recycling: the caller's may be in another apartment.
  try {
    std::thread([&] { out = shellItems(); }).join();
  } catch (const std::system_error&) {
    return fail<std::vector<RecycledItem>>(makeError(Errc::other, "could not list the Recycle Bin"));
  }
  return out;
}

Error backend::emptyRecycleBin() {
  win::ComScope com;
  HRESULT hr = SHEmptyRecycleBinW(nullptr, nullptr, emptyFlags);
  if (hr == S_OK || static_cast<std::uint32_t>(hr) == nothingToEmpty) return {};
  return shellFailure("could not empty the Recycle Bin", hr);
}

}  // namespace platform
