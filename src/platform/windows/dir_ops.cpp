/*
 * Opens one entry beneath an already open folder through the native NtOpenFile, and deletes an
 * entry through its handle instead of its path. Because the name is resolved against the parent
 * handle, renaming the folders above cannot send the open elsewhere. openAt hands back an owning
 * Handle, while deleteByHandle works on a raw handle that stays the caller's to close.
 */
#include "platform/windows/dir_ops.h"

#include "platform/windows/error.h"
#include "platform/windows/wide.h"

namespace platform::win {
namespace {

// FileDispositionInfoEx, declared by the headers only for later Windows versions.
constexpr auto dispositionInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(21);
constexpr DWORD dispositionDelete = 0x1;  // FILE_DISPOSITION_FLAG_DELETE
constexpr DWORD dispositionPosix = 0x2;   // FILE_DISPOSITION_FLAG_POSIX_SEMANTICS
constexpr DWORD dispositionIgnoreReadOnly = 0x10;  // FILE_DISPOSITION_FLAG_IGNORE_READONLY_ATTRIBUTE

// The explicit length 4 keeps the NUL in the searched set; a plain literal would end before it. A
// colon is refused because "a.txt:s" would name a stream.
bool oneElement(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("\\/:\0", 4)) == std::string_view::npos;
}

}  // namespace

Result<Handle> openAt(HANDLE parent, std::string_view name, ACCESS_MASK access, ULONG options, ULONG share) {
  // A null root would make the name absolute; -1 is this process, not a folder.
  if (parent == nullptr || parent == INVALID_HANDLE_VALUE)
    return fail<Handle>(win32Error(ERROR_INVALID_HANDLE));
  if (!oneElement(name)) return fail<Handle>(win32Error(ERROR_INVALID_NAME));
  std::wstring wide = toWide(name);
  // UNICODE_STRING counts bytes in 16 bits: 32767 units make 65534, which fits, while 32768 would
  // wrap to 0.
  if (wide.size() > 32767) return fail<Handle>(win32Error(ERROR_FILENAME_EXCED_RANGE));
  UNICODE_STRING us;
  us.Buffer = wide.data();
  us.Length = static_cast<USHORT>(wide.size() * sizeof(wchar_t));
  us.MaximumLength = us.Length;
  OBJECT_ATTRIBUTES attrs;
  InitializeObjectAttributes(&attrs, &us, OBJ_CASE_INSENSITIVE, parent, nullptr);
  IO_STATUS_BLOCK io{};
  HANDLE h = nullptr;
  // FILE_SYNCHRONOUS_IO_NONALERT needs SYNCHRONIZE in the access mask, so it is added whatever the
  // caller asks for.
  NTSTATUS status = NtOpenFile(&h, access | SYNCHRONIZE, &attrs, &io, share,
                               options | FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT |
                                   FILE_OPEN_FOR_BACKUP_INTENT);
  if (status < 0) return fail<Handle>(ntError(status));
  return {own(h), {}};
}

Error deleteByHandle(HANDLE h, bool ignoreReadOnly) {
  struct {
    DWORD Flags;
  } ex{dispositionDelete | dispositionPosix | (ignoreReadOnly ? dispositionIgnoreReadOnly : 0)};
  if (SetFileInformationByHandle(h, dispositionInfoEx, &ex, sizeof ex)) return {};
  DWORD err = GetLastError();
  // Systems and file systems without the extended form or that flag (Windows before 10
  // 1809, FAT, Wine).
  if (err != ERROR_INVALID_PARAMETER && err != ERROR_NOT_SUPPORTED && err != ERROR_INVALID_FUNCTION)
    return win32Error(err);
  // The plain form has no read-only flag, so a read-only file is refused here even with
  // ignoreReadOnly.
  FILE_DISPOSITION_INFO plain{TRUE};
  if (!SetFileInformationByHandle(h, FileDispositionInfo, &plain, sizeof plain)) return lastError();
  return {};
}

}  // namespace platform::win
