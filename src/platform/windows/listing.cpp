#include "platform/listing.h"

#include <windows.h>
#include <winternl.h>

#include <span>
#include <vector>

#include "platform/backend.h"
#include "platform/windows/dir_ops.h"
#include "platform/windows/error.h"
#include "platform/windows/file_info.h"
#include "platform/windows/wide.h"

namespace platform {
namespace {

constexpr NTSTATUS statusNoMoreFiles = static_cast<NTSTATUS>(0x80000006);
constexpr NTSTATUS statusNoSuchFile = static_cast<NTSTATUS>(0xC000000F);
// Large enough for a few thousand entries per call.
constexpr std::size_t scratchBytes = 256 * 1024;

bool dotOrDotDot(std::wstring_view name) { return name == L"." || name == L".."; }

void addEntries(const char* buffer, Listing& out) {
  for (ULONG offset = 0;;) {
    const auto* e = reinterpret_cast<const FILE_FULL_DIR_INFORMATION*>(buffer + offset);
    std::wstring_view name(e->FileName, e->FileNameLength / sizeof(wchar_t));
    if (!dotOrDotDot(name)) {
      ListedEntry entry;
      entry.attrs = e->FileAttributes;
      // For a reparse point the listing carries the tag where extended attributes would be.
      entry.tag = (e->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? e->EaSize : 0;
      entry.size = e->EndOfFile.QuadPart;
      entry.modMs = win::unixMs(e->LastWriteTime.QuadPart);
      std::size_t start = out.names.size();
      win::appendUtf8(out.names, name);
      out.add(entry, start);
    }
    if (e->NextEntryOffset == 0) return;
    offset += e->NextEntryOffset;
  }
}

// Adds the folder's entries to the listing, read through `buffer` (aligned for 64-bit fields).
Error listHandle(HANDLE dir, Listing& out, std::span<char> buffer) {
  for (BOOLEAN restart = TRUE;; restart = FALSE) {
    IO_STATUS_BLOCK io{};
    NTSTATUS status = NtQueryDirectoryFile(dir, nullptr, nullptr, nullptr, &io, buffer.data(),
                                           static_cast<ULONG>(buffer.size()), FileFullDirectoryInformation, FALSE,
                                           nullptr, restart);
    if (status == statusNoMoreFiles || status == statusNoSuchFile) return {};
    if (status < 0) return win::ntError(status);
    addEntries(buffer.data(), out);
  }
}

}  // namespace

Error backend::listFolder(const Dir& dir, Listing& out) {
  // Heap memory is aligned for the entries' 64-bit fields.
  if (out.scratch.size() < scratchBytes) out.scratch.resize(scratchBytes);
  return listHandle(win::handleOf(dir), out, out.scratch);
}

Error backend::listDir(const Dir& dir, std::vector<DirEntry>& out) {
  alignas(LONGLONG) char buffer[64 * 1024];  // on the stack: no allocation per folder
  Listing listing;
  Error e = listHandle(win::handleOf(dir), listing, buffer);
  appendDirEntries(listing, out);
  return e;
}

}  // namespace platform
