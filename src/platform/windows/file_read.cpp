/*
 * Opens a regular file beneath an open folder for reading, and returns its id, size and
 * modification time with the handle. openFileAt opens the entry without following links, turns
 * away by attributes what is not a regular file with local data, takes the id, and lets
 * contentHandle replace the handle where the content needs a second open. readAt then reads at
 * explicit offsets, so callers need not keep a file position.
 */
#include "platform/file_read.h"

#include <windows.h>

#include <algorithm>
#include <cstring>

#include "platform/backend.h"
#include "platform/listing.h"
#include "platform/windows/dir_ops.h"
#include "platform/windows/error.h"
#include "platform/windows/file_info.h"
#include "platform/windows/handle.h"

namespace platform {
namespace {

// One of these bits is enough to refuse the file: reading it could make the system fetch the data
// from elsewhere.
constexpr DWORD dataElsewhere = attr::offline | attr::recallOnOpen | attr::recallOnDataAccess;

// The file's own id, laid out as entryIdentity() lays it out; the 64-bit index where the
// volume has no 128-bit ids to give.
Identity idOf(HANDLE h, const BY_HANDLE_FILE_INFORMATION& info) {
  FILE_ID_INFO id{};
  if (GetFileInformationByHandleEx(h, FileIdInfo, &id, sizeof id)) {
    Identity out{id.VolumeSerialNumber, 0, 0};
    std::memcpy(&out.fileLow, id.FileId.Identifier, 8);
    std::memcpy(&out.fileHigh, id.FileId.Identifier + 8, 8);
    return out;
  }
  return {info.dwVolumeSerialNumber, 0, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

// A deduplicated file opened as the reparse point holds none of its data: it is opened
// again through the same file object, this time for its content, which no change of
// names since can redirect.
Result<win::Handle> contentHandle(win::Handle h, DWORD attrs, bool sequential) {
  // Ordinary files keep the handle they came with. Of the reparse points only deduplicated files
  // go on; the others are refused as links.
  if (!(attrs & FILE_ATTRIBUTE_REPARSE_POINT)) return {std::move(h), {}};
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(h.get(), FileAttributeTagInfo, &tag, sizeof tag))
    return fail<win::Handle>(win::lastError());
  if (tag.ReparseTag != IO_REPARSE_TAG_DEDUP) return fail<win::Handle>(makeError(Errc::other, "a link, not a file"));
  // Leaving out FILE_FLAG_OPEN_REPARSE_POINT is what gives the content this time. h must stay open
  // until the call is done, and closes on return.
  win::Handle content = win::own(ReOpenFile(h.get(), FILE_READ_DATA | FILE_READ_ATTRIBUTES, win::shareAll,
                                            sequential ? FILE_FLAG_SEQUENTIAL_SCAN : 0));
  if (!content.valid()) return fail<win::Handle>(win::lastError());
  return {std::move(content), {}};
}

}  // namespace

Result<OpenFile> backend::openFileAt(const Dir& parent, const std::string& name, ReadPattern pattern) {
  const bool sequential = pattern == ReadPattern::whole;
  // The sequential hint belongs to one open only, so contentHandle is told of it as well and
  // repeats it in its Win32 form.
  auto h = win::openAt(win::handleOf(parent), name, FILE_READ_DATA | FILE_READ_ATTRIBUTES,
                       FILE_NON_DIRECTORY_FILE | (sequential ? FILE_SEQUENTIAL_ONLY : 0));
  if (!h.ok()) return fail<OpenFile>(h.error);
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(h.value().get(), &info)) return fail<OpenFile>(win::lastError());
  if (info.dwFileAttributes & (FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_DIRECTORY))
    return fail<OpenFile>(makeError(Errc::other, "not a regular file"));
  if (info.dwFileAttributes & dataElsewhere)
    return fail<OpenFile>(makeError(Errc::other, "its data is not on this PC"));
  OpenFile file;
  // This must come before contentHandle, which takes the handle over and may close it.
  file.id = idOf(h.value().get(), info);
  auto content = contentHandle(std::move(h.value()), info.dwFileAttributes, sequential);
  if (!content.ok()) return fail<OpenFile>(content.error);
  file.handle = ReadHandle(backend::adopt, win::toNative(content.value().release()));
  // The halves are joined unsigned and widened before the shift: nFileSizeHigh 1 with nFileSizeLow
  // 0 is 4294967296 bytes.
  file.size = static_cast<std::int64_t>((std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow);
  const ULARGE_INTEGER written{{info.ftLastWriteTime.dwLowDateTime, info.ftLastWriteTime.dwHighDateTime}};
  file.modMs = win::unixMs(static_cast<std::int64_t>(written.QuadPart));
  return {std::move(file), {}};
}

Result<std::size_t> readAt(const ReadHandle& file, std::int64_t offset, std::span<char> buffer) {
  return win::readAllAt(win::toHandle(file.get()), offset, buffer);
}

}  // namespace platform
