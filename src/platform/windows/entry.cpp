#include "platform/entry.h"

#include <windows.h>

#include <cstring>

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

HANDLE handleOf(const Entry& entry) { return win::toHandle(entry.get()); }

Result<Entry> adoptEntry(win::Handle h) { return {Entry(backend::adopt, win::toNative(h.release())), {}}; }

Result<Dir> adoptHeld(win::Handle h) {
  if (auto e = win::checkFolder(h.get(), true)) return fail<Dir>(e);
  return {Dir(backend::adopt, win::toNative(h.release())), {}};
}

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

}  // namespace

void EntryTraits::close(Value handle) { CloseHandle(win::toHandle(handle)); }

Result<Entry> openEntry(const std::string& path, Follow follow) {
  auto wide = win::u16Path(path);
  if (!wide) return fail<Entry>(win::win32Error(ERROR_INVALID_NAME));
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow == Follow::no ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  win::Handle h = win::own(
      CreateFileW(wide->c_str(), FILE_READ_ATTRIBUTES | SYNCHRONIZE, win::shareAll, nullptr, OPEN_EXISTING, flags, nullptr));
  if (!h.valid()) return fail<Entry>(win::lastError());
  return adoptEntry(std::move(h));
}

Result<Entry> backend::openEntryAt(const Dir& parent, const std::string& name) {
  auto h = win::openAt(win::handleOf(parent), name, FILE_READ_ATTRIBUTES, 0);
  if (!h.ok()) return fail<Entry>(h.error);
  return adoptEntry(std::move(h.value));
}

Result<FileInfo> entryInfo(const Entry& entry) { return win::handleInfo(handleOf(entry)); }

Result<Identity> entryIdentity(const Entry& entry) { return identityOf(handleOf(entry)); }
Result<Identity> dirIdentity(const Dir& dir) { return identityOf(win::handleOf(dir)); }

Result<std::string> finalPath(const Entry& entry) {
  std::wstring buf(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = GetFinalPathNameByHandleW(handleOf(entry), buf.data(), static_cast<DWORD>(buf.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (n == 0) return fail<std::string>(win::lastError());
    if (n < buf.size()) {
      buf.resize(n);
      return fromFinal(win::toUtf8(buf));
    }
    buf.resize(n);  // n is the size needed, its NUL included
  }
}

Result<Dir> backend::holdDir(const std::string& path) {
  auto wide = win::u16Path(path);
  if (!wide) return fail<Dir>(win::win32Error(ERROR_INVALID_NAME));
  win::Handle h = win::own(CreateFileW(wide->c_str(), holdAccess, holdShare, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h.valid()) return fail<Dir>(win::lastError());
  return adoptHeld(std::move(h));
}

Result<Dir> backend::holdDirAt(const Dir& parent, const std::string& name) {
  auto h = win::openAt(win::handleOf(parent), name, holdAccess, FILE_DIRECTORY_FILE, holdShare);
  if (!h.ok()) return fail<Dir>(h.error);
  return adoptHeld(std::move(h.value));
}

}  // namespace platform
