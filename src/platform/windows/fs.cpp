/*
 * Does file work by path: metadata, folder creation, whole reads, flushed writes, replacing
 * renames and modification times. Opens go through openPath, which converts the path and returns
 * an owning handle, so early returns close it. writeFileDurable leaves its file flushed and
 * closed, a state in which renameReplace can move it; while open, its sharing mode would block the
 * rename.
 */
#include <windows.h>

#include <algorithm>

#include "platform/fs.h"
#include "platform/path.h"
#include "platform/windows/dir_ops.h"
#include "platform/windows/error.h"
#include "platform/windows/file_info.h"
#include "platform/windows/handle.h"
#include "platform/windows/wide.h"

namespace platform {
namespace {

constexpr DWORD chunk = 1 << 30;  // ReadFile and WriteFile take 32-bit lengths
// A sleep follows each failed attempt but the last, so 49 sleeps add up to about half a second.
constexpr int renameAttempts = 50;  // 10 ms apart

Error invalidName() { return win::win32Error(ERROR_INVALID_NAME); }

Result<win::Handle> openPath(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                             DWORD flags) {
  auto wide = win::u16Path(path);
  if (!wide) return fail<win::Handle>(invalidName());
  win::Handle h = win::own(CreateFileW(wide->c_str(), access, share, nullptr, disposition, flags, nullptr));
  if (!h.valid()) return fail<win::Handle>(win::lastError());
  return {std::move(h), {}};
}

bool isFolder(const std::wstring& path) {
  DWORD attrs = GetFileAttributesW(path.c_str());
  // INVALID_FILE_ATTRIBUTES has all bits set, so without the first test a missing path would count
  // as a folder.
  return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace

Result<FileInfo> statPath(const std::string& path, Follow follow) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow == Follow::no ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  // Attribute access alone is never refused for sharing: a file open elsewhere is seen too.
  auto h = openPath(path, FILE_READ_ATTRIBUTES, win::shareAll, OPEN_EXISTING, flags);
  if (!h.ok()) return fail<FileInfo>(h.error);
  return win::handleInfo(h.value().get());
}

bool exists(const std::string& path) { return statPath(path, Follow::yes).ok(); }

Error makeDirs(const std::string& path) {
  auto wide = win::u16Path(path);
  if (!wide) return invalidName();
  if (isFolder(*wide)) return {};
  std::string parent = dirName(path);
  if (parent != path && !parent.empty() && parent != ".") {
    if (auto e = makeDirs(parent)) return e;
  }
  if (CreateDirectoryW(wide->c_str(), nullptr)) return {};
  // Saved before isFolder, whose own system call may overwrite the last error.
  Error e = win::lastError();
  return isFolder(*wide) ? Error{} : e;  // made meanwhile by someone else
}

Error makePrivateDir(const std::string& path) { return makeDirs(path); }

Result<std::string> readFile(const std::string& path) {
  auto h = openPath(path, GENERIC_READ, win::shareAll, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
  if (!h.ok()) return fail<std::string>(h.error);
  std::string data;
  char buf[64 * 1024];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(h.value().get(), buf, sizeof buf, &got, nullptr)) return fail<std::string>(win::lastError());
    // The end of the file is a successful read of 0 bytes. The size is not asked for beforehand,
    // so a file that grows meanwhile is read to its new end.
    if (got == 0) return {std::move(data), {}};
    data.append(buf, got);
  }
}

Error backend::writeFileDurable(const std::string& path, const std::string& data) {
  // Others may read but not write while this handle is open. CREATE_ALWAYS empties an existing
  // file at once, so an error further on leaves partial content at the path.
  auto h = openPath(path, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
  if (!h.ok()) return h.error;
  for (size_t done = 0; done < data.size();) {
    // The minimum is taken in size_t before the cast: casting first would turn exactly 4 GiB into
    // 0 and the loop would never advance.
    DWORD want = static_cast<DWORD>(std::min<size_t>(data.size() - done, chunk));
    DWORD wrote = 0;
    if (!WriteFile(h.value().get(), data.data() + done, want, &wrote, nullptr)) return win::lastError();
    done += wrote;
  }
  if (!FlushFileBuffers(h.value().get())) return win::lastError();
  // release() keeps the destructor from closing the handle a second time, and closing by hand lets
  // a failure be reported.
  if (!CloseHandle(h.value().release())) return win::lastError();
  return {};
}

Error backend::renameReplace(const std::string& from, const std::string& to) {
  auto src = win::u16Path(from);
  auto dst = win::u16Path(to);
  if (!src || !dst) return invalidName();
  // While another program reads the old file (another Vantle, a virus scanner) it cannot
  // be replaced; such a reader lets go within moments.
  for (int attempt = 1;; ++attempt) {
    if (MoveFileExW(src->c_str(), dst->c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return {};
    const DWORD code = GetLastError();
    // Only these two codes suggest a passing reader; others are returned at once.
    if ((code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION) || attempt == renameAttempts)
      return win::win32Error(code);
    Sleep(10);
  }
}

Error setModTime(const std::string& path, std::int64_t modMs) {
  // The backup flag lets this work on folders too. A link is followed, so its target gets the
  // time.
  auto h = openPath(path, FILE_WRITE_ATTRIBUTES, win::shareAll, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  if (!h.ok()) return h.error;
  ULARGE_INTEGER t;
  t.QuadPart = static_cast<ULONGLONG>(win::fileTime(modMs));
  FILETIME ft{t.LowPart, t.HighPart};
  // Last access and last write get the same moment; the null leaves the creation time as it is.
  if (!SetFileTime(h.value().get(), nullptr, &ft, &ft)) return win::lastError();
  return {};
}

}  // namespace platform
