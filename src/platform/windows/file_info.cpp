/*
 * Reads attributes, size and write time from an open handle, decides whether that handle may serve
 * as a folder, and converts between FILETIME and Unix time. Attributes and reparse tag come from
 * one query, so they describe the same state.
 */
#include "platform/windows/file_info.h"

#include "platform/listing.h"
#include "platform/windows/error.h"

namespace platform::win {
namespace {

constexpr std::int64_t unixEpoch = 116444736000000000;  // 1970-01-01 as a FILETIME

}  // namespace

std::int64_t unixMs(std::int64_t fileTime) {
  std::int64_t d = fileTime - unixEpoch;
  std::int64_t ms = d / 10000;
  // Division truncates toward zero, so times before 1970 are rounded down by hand: d = -1 gives 0,
  // then -1, while d = -10000 is exactly -1.
  return d % 10000 < 0 ? ms - 1 : ms;
}

std::int64_t fileTime(std::int64_t unixMs) { return unixMs * 10000 + unixEpoch; }

Result<FileInfo> handleInfo(HANDLE h) {
  FILE_BASIC_INFO basic{};
  FILE_STANDARD_INFO standard{};
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic) ||
      !GetFileInformationByHandleEx(h, FileStandardInfo, &standard, sizeof standard) ||
      !GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag))
    return fail<FileInfo>(lastError());
  ListedEntry e;
  e.attrs = tag.FileAttributes;
  e.tag = tag.ReparseTag;
  e.size = standard.EndOfFile.QuadPart;
  e.modMs = unixMs(basic.LastWriteTime.QuadPart);
  return {infoOf(e), {}};
}

Error checkFolder(HANDLE h, bool allowSpecial) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) return lastError();
  Kind kind = kindOf(tag.FileAttributes, tag.ReparseTag);
  // Tested before the directory attribute, which a link to a folder carries too. Both refusals map
  // to Errc::notDir, but with different texts.
  if (kind == Kind::link) return win32Error(errorStoppedOnSymlink);
  bool dir = tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY;
  if (dir && (kind == Kind::folder || (kind == Kind::special && allowSpecial))) return {};
  return win32Error(ERROR_DIRECTORY);
}

}  // namespace platform::win
