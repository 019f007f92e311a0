#include "platform/windows/file_info.h"

#include "platform/windows/error.h"

namespace platform::win {
namespace {

constexpr std::uint32_t recallOnOpen = 0x00040000;        // FILE_ATTRIBUTE_RECALL_ON_OPEN
constexpr std::uint32_t recallOnDataAccess = 0x00400000;  // FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS
constexpr std::int64_t unixEpoch = 116444736000000000;    // 1970-01-01 as a FILETIME

}  // namespace

Kind kindOf(std::uint32_t attrs, std::uint32_t tag) {
  bool dir = attrs & FILE_ATTRIBUTE_DIRECTORY;
  if (attrs & FILE_ATTRIBUTE_REPARSE_POINT) {
    // Tag 0 is no valid tag: Wine lists a Unix symbolic link to a folder that way.
    if (tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT || tag == 0)
      return Kind::link;
    if (tag == IO_REPARSE_TAG_DEDUP && !dir) return Kind::file;
    return Kind::special;
  }
  if (attrs & FILE_ATTRIBUTE_DEVICE) return Kind::special;
  return dir ? Kind::folder : Kind::file;
}

FileInfo makeInfo(std::uint32_t attrs, std::uint32_t tag, std::int64_t size, std::int64_t fileTime) {
  FileInfo info;
  info.kind = kindOf(attrs, tag);
  bool dir = attrs & FILE_ATTRIBUTE_DIRECTORY;
  info.isDir = info.kind == Kind::folder || (info.kind == Kind::special && dir);
  info.offline = attrs & (FILE_ATTRIBUTE_OFFLINE | recallOnOpen | recallOnDataAccess);
  info.size = size;
  info.modMs = unixMs(fileTime);
  return info;
}

std::int64_t unixMs(std::int64_t fileTime) {
  std::int64_t d = fileTime - unixEpoch;
  std::int64_t ms = d / 10000;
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
  return {makeInfo(tag.FileAttributes, tag.ReparseTag, standard.EndOfFile.QuadPart,
                   basic.LastWriteTime.QuadPart),
          {}};
}

Error checkFolder(HANDLE h, bool allowSpecial) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) return lastError();
  Kind kind = kindOf(tag.FileAttributes, tag.ReparseTag);
  if (kind == Kind::link) return win32Error(errorStoppedOnSymlink);
  bool dir = tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY;
  if (dir && (kind == Kind::folder || (kind == Kind::special && allowSpecial))) return {};
  return win32Error(ERROR_DIRECTORY);
}

}  // namespace platform::win
