#pragma once
// Native file calls: opens relative to an open folder, deletes by handle.
#include <windows.h>
#include <winternl.h>

#include <string_view>

#include "platform/error.h"
#include "platform/fs.h"
#include "platform/windows/handle.h"

extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE file, HANDLE event, PVOID apcRoutine,
                                               PVOID apcContext, PIO_STATUS_BLOCK ioStatus,
                                               PVOID buffer, ULONG length,
                                               FILE_INFORMATION_CLASS infoClass,
                                               BOOLEAN singleEntry, PUNICODE_STRING fileName,
                                               BOOLEAN restartScan);

namespace platform::win {

constexpr ULONG shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

inline HANDLE handleOf(const Dir& dir) { return toHandle(dir.get()); }

// Opens the entry `name` of the open folder `parent` itself: the reparse point, never what
// it points to. `name` must be one element: no separator, no stream, not "." or "..".
Result<Handle> openAt(HANDLE parent, std::string_view name, ACCESS_MASK access, ULONG options, ULONG share = shareAll);

// Deletes the open entry (opened with DELETE access); it goes when the last handle closes,
// and at once from its folder where the file system has POSIX semantics. With
// ignoreReadOnly, a read-only file goes as it is where the system can do that.
Error deleteByHandle(HANDLE h, bool ignoreReadOnly);

}  // namespace platform::win
