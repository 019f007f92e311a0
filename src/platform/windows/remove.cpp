// Changes to the entries of an open folder, each made through a handle to the entry
// itself, so a link is acted on, never what it points to.
#include <windows.h>
#include <winternl.h>

#include "platform/fault.h"
#include "platform/fs.h"
#include "platform/windows/file_info.h"
#include "platform/windows/nt_error.h"
#include "platform/windows/nt_file.h"

namespace platform {
namespace {

// Files, and links even to folders; a directory that is no link is not for removeFileAt.
Error checkNotFolder(HANDLE h) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) return win::lastError();
  if ((tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
      win::kindOf(tag.FileAttributes, tag.ReparseTag) != Kind::link)
    return win::win32Error(win::errorDirectoryNotSupported);
  return {};
}

}  // namespace

Error removeFileAt(const Dir& parent, const std::string& name) {
  if (auto e = fault::check(fault::Op::removeFile, name)) return e;
  auto h = win::openAt(win::handleOf(parent), name, DELETE | FILE_READ_ATTRIBUTES, 0);
  if (!h.ok()) return h.error;
  if (auto e = checkNotFolder(h.value.get())) return e;
  return win::deleteByHandle(h.value.get());
}

Error makeWritableAt(const Dir& parent, const std::string& name) {
  auto h = win::openAt(win::handleOf(parent), name, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0);
  if (!h.ok()) return h.error;
  FILE_BASIC_INFO basic{};
  if (!GetFileInformationByHandleEx(h.value.get(), FileBasicInfo, &basic, sizeof basic))
    return win::lastError();
  if (!(basic.FileAttributes & FILE_ATTRIBUTE_READONLY)) return {};
  FILE_BASIC_INFO change{};  // times left at 0: unchanged
  change.FileAttributes = basic.FileAttributes & ~FILE_ATTRIBUTE_READONLY;
  if (change.FileAttributes == 0) change.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (!SetFileInformationByHandle(h.value.get(), FileBasicInfo, &change, sizeof change))
    return win::lastError();
  return {};
}

Error removeDirAt(const Dir& parent, const std::string& name) {
  if (auto e = fault::check(fault::Op::removeDir, name)) return e;
  auto h = win::openAt(win::handleOf(parent), name, DELETE | FILE_READ_ATTRIBUTES, FILE_DIRECTORY_FILE);
  if (!h.ok()) return h.error;
  if (auto e = win::checkFolder(h.value.get(), false)) return e;
  return win::deleteByHandle(h.value.get());
}

}  // namespace platform
