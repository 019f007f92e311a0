/*
 * Opens files and folders as handles that stand for the entry, and reads identity, attributes and
 * final path from those handles instead of from names. The openers take either a full path or one
 * name under an open Dir. The raw handle sits in a win::Handle first, so early returns close it,
 * until adoptEntry or adoptHeld releases it into the Entry or Dir. Folders that are held share
 * holdAccess and holdShare, and must pass checkFolder before a Dir is handed out.
 */
#include "platform/entry.h"

#include <windows.h>
#include <winternl.h>

#include <cstring>
#include <vector>

#include "platform/backend.h"
#include "platform/windows/dir_ops.h"
#include "platform/windows/error.h"
#include "platform/windows/file_info.h"
#include "platform/windows/handle.h"
#include "platform/windows/wide.h"

namespace platform {
namespace {

constexpr ACCESS_MASK holdAccess = FILE_LIST_DIRECTORY | SYNCHRONIZE | FILE_READ_ATTRIBUTES;
// Without delete sharing nobody can rename or remove the folder while it is held.
constexpr ULONG holdShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD finalFlags = FILE_NAME_NORMALIZED | VOLUME_NAME_DOS;

HANDLE handleOf(const Entry& entry) { return win::toHandle(entry.get()); }

Result<Entry> adoptEntry(win::Handle h) { return {Entry(backend::adopt, win::toNative(h.release())), {}}; }

// The check runs on the open handle, so what was checked is what gets held. If it fails, h closes
// on return.
Result<Dir> adoptHeld(win::Handle h) {
  if (auto e = win::checkFolder(h.get(), true)) return fail<Dir>(e);
  return {Dir(backend::adopt, win::toNative(h.release())), {}};
}

// The volume number is 64 bits wide in the first form and 32 in the fallback, so compare only
// identities obtained the same way. idOf in file_read.cpp uses this same layout; change the two
// together.
Result<Identity> identityOf(HANDLE h) {
  FILE_ID_INFO id{};
  if (GetFileInformationByHandleEx(h, FileIdInfo, &id, sizeof id)) {
    Identity out{id.VolumeSerialNumber, 0, 0};
    std::memcpy(&out.fileLow, id.FileId.Identifier, 8);
    std::memcpy(&out.fileHigh, id.FileId.Identifier + 8, 8);
    return {out, {}};
  }
  // File systems without 128-bit ids.
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h, &info)) return fail<Identity>(win::lastError());
  // Widening before the shift keeps the high half: nFileIndexHigh 2 and nFileIndexLow 5 give
  // 0x200000005.
  return {Identity{info.dwVolumeSerialNumber, 0, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow}, {}};
}

// \\?\C:\x as C:\x, \\?\UNC\server\share\x as \\server\share\x; nothing for a volume
// without a drive letter.
Result<std::string> fromFinal(std::string p) {
  if (p.starts_with("\\\\?\\UNC\\")) return {"\\\\" + p.substr(8), {}};
  if (p.starts_with("\\\\?\\")) p.erase(0, 4);
  if (p.size() >= 3 && p[1] == ':' && p[2] == '\\') return {std::move(p), {}};
  return fail<std::string>(win::win32Error(ERROR_PATH_NOT_FOUND));
}

// Wine's GetFinalPathNameByHandleW stops at MAX_PATH, but its object names are DOS paths
// already (\??\C:\...), with no such limit. Windows' are device paths, left unresolved.
Result<std::string> objectName(HANDLE h) {
  std::vector<char> buf(64 * 1024);
  ULONG got = 0;
  NTSTATUS status = NtQueryObject(h, ObjectNameInformation, buf.data(), static_cast<ULONG>(buf.size()), &got);
  if (status < 0) return fail<std::string>(win::ntError(status));
  // The buffer holds the UNICODE_STRING followed by its text, so name->Buffer points into buf and
  // must be converted while buf lives. Length counts bytes, hence the division.
  const auto* name = reinterpret_cast<const UNICODE_STRING*>(buf.data());
  std::string path = win::toUtf8(std::wstring_view(name->Buffer, name->Length / sizeof(wchar_t)));
  if (!path.starts_with("\\??\\")) return fail<std::string>(win::win32Error(ERROR_PATH_NOT_FOUND));
  return fromFinal(path.substr(4));
}

// The call returns the length without the NUL when the path fits, and the size with it when it
// does not. A path of 300 characters thus gives 301 for the first buffer of 260, and 300 on the
// second call.
Result<std::string> finalPathOf(HANDLE h) {
  std::wstring buf(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), finalFlags);
  if (n >= buf.size()) {  // the size needed, its NUL included
    buf.resize(n);
    n = GetFinalPathNameByHandleW(h, buf.data(), static_cast<DWORD>(buf.size()), finalFlags);
  }
  if (n == 0) return GetLastError() == ERROR_MORE_DATA ? objectName(h) : fail<std::string>(win::lastError());
  if (n >= buf.size()) return fail<std::string>(win::win32Error(ERROR_MORE_DATA));  // grew meanwhile
  buf.resize(n);
  return fromFinal(win::toUtf8(buf));
}

}  // namespace

Result<Entry> openEntry(const std::string& path, Follow follow) {
  auto wide = win::u16Path(path);
  if (!wide) return fail<Entry>(win::win32Error(ERROR_INVALID_NAME));
  // Without FILE_FLAG_BACKUP_SEMANTICS, CreateFileW refuses to open a folder. Follow::no opens a
  // link as itself instead of its target.
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow == Follow::no ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  win::Handle h = win::own(
      CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES | SYNCHRONIZE, win::shareAll, nullptr, OPEN_EXISTING, flags, nullptr));
  if (!h.valid()) return fail<Entry>(win::lastError());
  return adoptEntry(std::move(h));
}

Result<Entry> backend::openEntryAt(const Dir& parent, const std::string& name) {
  // Options of 0 accept files and folders alike. There is no Follow choice here, since openAt
  // stays on the link.
  auto h = win::openAt(win::handleOf(parent), name, FILE_READ_ATTRIBUTES, 0);
  if (!h.ok()) return fail<Entry>(h.error);
  return adoptEntry(std::move(h.value()));
}

Result<FileInfo> entryInfo(const Entry& entry) { return win::handleInfo(handleOf(entry)); }

Result<Identity> entryIdentity(const Entry& entry) { return identityOf(handleOf(entry)); }
Result<Identity> dirIdentity(const Dir& dir) { return identityOf(win::handleOf(dir)); }

Result<std::string> finalPath(const Entry& entry) { return finalPathOf(handleOf(entry)); }
Result<std::string> finalPath(const Dir& dir) { return finalPathOf(win::handleOf(dir)); }

Result<Dir> backend::holdDir(const std::string& path) {
  auto wide = win::u16Path(path);
  if (!wide) return fail<Dir>(win::win32Error(ERROR_INVALID_NAME));
  // The reparse point flag leaves a link unfollowed, so that adoptHeld sees it and refuses it.
  win::Handle h = win::own(CreateFileW(wide->c_str(), holdAccess, holdShare, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h.valid()) return fail<Dir>(win::lastError());
  return adoptHeld(std::move(h));
}

Result<Dir> backend::holdDirAt(const Dir& parent, const std::string& name) {
  // FILE_DIRECTORY_FILE makes the open itself fail for a plain file, before adoptHeld looks at it.
  auto h = win::openAt(win::handleOf(parent), name, holdAccess, FILE_DIRECTORY_FILE, holdShare);
  if (!h.ok()) return fail<Dir>(h.error);
  return adoptHeld(std::move(h.value()));
}

}  // namespace platform
