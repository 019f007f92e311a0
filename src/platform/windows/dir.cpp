#include <windows.h>
#include <winternl.h>

#include "platform/backend.h"
#include "platform/fault.h"
#include "platform/fs.h"
#include "platform/listing.h"
#include "platform/windows/dir_ops.h"
#include "platform/windows/error.h"
#include "platform/windows/file_info.h"
#include "platform/windows/handle.h"
#include "platform/windows/wide.h"

namespace platform {
namespace {

constexpr ACCESS_MASK listAccess = FILE_LIST_DIRECTORY | SYNCHRONIZE | FILE_READ_ATTRIBUTES;

Result<Dir> adoptFolder(win::Handle h) {
  if (auto e = win::checkFolder(h.get(), true)) return fail<Dir>(e);
  return {Dir(backend::adopt, win::toNative(h.release())), {}};
}

// Whether something other than a folder is at the path: a file that could not be opened
// as a folder (locked, say) is still not a folder.
bool nonFolderAt(const std::wstring& path) {
  DWORD attrs = GetFileAttributesW(path.c_str());
  return attrs != INVALID_FILE_ATTRIBUTES && !(attrs & FILE_ATTRIBUTE_DIRECTORY);
}

// The attributes of an entry for removeFileAt: files, and links even to folders; a
// directory that is no link is not for it.
Result<DWORD> fileAttributes(HANDLE h) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!GetFileInformationByHandleEx(h, FileAttributeTagInfo, &tag, sizeof tag)) return fail<DWORD>(win::lastError());
  if ((tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
      kindOf(tag.FileAttributes, tag.ReparseTag) != Kind::link)
    return fail<DWORD>(win::win32Error(win::errorDirectoryNotSupported));
  return {tag.FileAttributes, {}};
}

Error setAttributes(HANDLE h, DWORD attributes) {
  FILE_BASIC_INFO change{};  // times left at 0: unchanged
  change.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
  if (!SetFileInformationByHandle(h, FileBasicInfo, &change, sizeof change)) return win::lastError();
  return {};
}

// Where the system cannot delete a read-only file as it is: the attribute cleared for one
// more attempt and set again when that fails too. All through handles to the file that
// was opened, never by its name again, so a swap in between changes nothing else.
Error deleteReadOnly(HANDLE h, const std::string& name, DWORD attributes, Error refused) {
  win::Handle attrs = win::own(ReOpenFile(h, FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, win::shareAll,
                                          FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
  if (!attrs.valid() || setAttributes(attrs.get(), attributes & ~FILE_ATTRIBUTE_READONLY)) return refused;
  Error e = fault::check(fault::Op::removeFile, name);
  if (!e) e = win::deleteByHandle(h, true);
  if (e) (void)setAttributes(attrs.get(), attributes);  // nothing more to do if even that fails
  return e;
}

}  // namespace

Result<Dir> backend::openDir(const std::string& path, Follow follow) {
  auto wide = win::u16Path(path);
  if (!wide) return fail<Dir>(win::win32Error(ERROR_INVALID_NAME));
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow == Follow::no ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  win::Handle h =
      win::own(CreateFileW(wide->c_str(), listAccess, win::shareAll, nullptr, OPEN_EXISTING, flags, nullptr));
  if (!h.valid()) {
    Error e = win::lastError();
    if (e.code != Errc::notFound && nonFolderAt(*wide)) return fail<Dir>(win::win32Error(ERROR_DIRECTORY));
    return fail<Dir>(e);
  }
  return adoptFolder(std::move(h));
}

Result<Dir> backend::openDirAt(const Dir& parent, const std::string& name) {
  auto h = win::openAt(win::handleOf(parent), name, listAccess, FILE_DIRECTORY_FILE);
  if (!h.ok()) return fail<Dir>(h.error);
  return adoptFolder(std::move(h.value()));
}

Result<FileInfo> dirInfo(const Dir& dir) { return win::handleInfo(win::handleOf(dir)); }

// Changes to the entries of an open folder, each made through a handle to the entry
// itself, so a link is acted on, never what it points to.

Error backend::removeFileAt(const Dir& parent, const std::string& name) {
  auto h = win::openAt(win::handleOf(parent), name, DELETE | FILE_READ_ATTRIBUTES, 0);
  if (!h.ok()) return h.error;
  auto attributes = fileAttributes(h.value().get());
  if (!attributes.ok()) return attributes.error;
  Error e = win::deleteByHandle(h.value().get(), true);
  // Only the read-only attribute is worth another attempt, and only when it was the reason.
  if (e.code != Errc::denied || !(attributes.value() & FILE_ATTRIBUTE_READONLY)) return e;
  return deleteReadOnly(h.value().get(), name, attributes.value(), std::move(e));
}

Error backend::removeDirAt(const Dir& parent, const std::string& name) {
  auto h = win::openAt(win::handleOf(parent), name, DELETE | FILE_READ_ATTRIBUTES, FILE_DIRECTORY_FILE);
  if (!h.ok()) return h.error;
  if (auto e = win::checkFolder(h.value().get(), false)) return e;
  return win::deleteByHandle(h.value().get(), false);
}

}  // namespace platform
