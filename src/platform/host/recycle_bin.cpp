// The host's Recycle Bin is the user's freedesktop trash: the items are the entries of
// Trash/files, their descriptions the files of Trash/info.
#include "platform/recycle_bin.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/fault.h"
#include "platform/fs.h"
#include "platform/host/data_home.h"
#include "platform/host/dir_ops.h"
#include "platform/host/errno_error.h"

namespace platform {
namespace {

// One folder of the trash; a missing one gives an invalid Dir and no failure.
Result<Dir> openTrashPart(const char* part) {
  std::string home = host::dataHome();
  if (home.empty()) return {};
  std::string path = home + "/Trash/" + part;
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? Result<Dir>{} : fail<Dir>(host::lastError());
  return {Dir(backend::adopt, fd), {}};
}

Result<std::int64_t> contentSize(const Dir& dir);

// An entry's own size, or for a folder that of everything in it; links are not followed.
Result<std::int64_t> entrySize(const Dir& parent, const DirEntry& entry) {
  if (entry.info.kind != Kind::folder) return {entry.info.size, {}};
  auto sub = host::openDirAtFd(host::fdOf(parent), entry.name);
  if (!sub.ok()) return fail<std::int64_t>(sub.error);
  return contentSize(sub.value);
}

Result<std::int64_t> contentSize(const Dir& dir) {
  std::vector<DirEntry> entries;
  if (auto e = host::listFd(host::fdOf(dir), entries)) return fail<std::int64_t>(e);
  Result<std::int64_t> total;
  for (const DirEntry& entry : entries) {
    auto size = entrySize(dir, entry);
    if (!size.ok()) return size;
    total.value += size.value;
  }
  return total;
}

Error removeEntries(const Dir& dir);

Error removeEntry(const Dir& parent, const DirEntry& entry) {
  int flags = 0;
  if (entry.info.kind == Kind::folder) {
    auto sub = host::openDirAtFd(host::fdOf(parent), entry.name);
    if (!sub.ok()) return sub.error;
    if (auto e = removeEntries(sub.value)) return e;
    flags = AT_REMOVEDIR;
  }
  if (unlinkat(host::fdOf(parent), entry.name.c_str(), flags) != 0 && errno != ENOENT) return host::lastError();
  return {};
}

// Removes everything in the folder, going on past failures; the first one is reported.
Error removeEntries(const Dir& dir) {
  std::vector<DirEntry> entries;
  Error first = host::listFd(host::fdOf(dir), entries);
  for (const DirEntry& entry : entries) {
    Error e = removeEntry(dir, entry);
    if (e && !first) first = std::move(e);
  }
  return first;
}

Error emptyPart(const char* part) {
  auto dir = openTrashPart(part);
  if (!dir.ok()) return dir.error;
  return dir.value.valid() ? removeEntries(dir.value) : Error{};
}

}  // namespace

Result<RecycleBinInfo> queryRecycleBin() {
  if (auto e = fault::check(fault::Op::queryRecycleBin, "")) return fail<RecycleBinInfo>(e);
  auto files = openTrashPart("files");
  if (!files.ok()) return fail<RecycleBinInfo>(files.error);
  Result<RecycleBinInfo> r;
  if (!files.value.valid()) return r;
  std::vector<DirEntry> items;
  if (auto e = host::listFd(host::fdOf(files.value), items)) return fail<RecycleBinInfo>(e);
  for (const DirEntry& item : items) {
    auto size = entrySize(files.value, item);
    if (!size.ok()) return fail<RecycleBinInfo>(size.error);
    r.value.size += size.value;
    r.value.items += 1;
  }
  return r;
}

Error emptyRecycleBin() {
  if (auto e = fault::check(fault::Op::emptyRecycleBin, "")) return e;
  // Descriptions go only once their items are gone, so a failure leaves no item
  // without its description.
  if (auto e = emptyPart("files")) return e;
  return emptyPart("info");
}

}  // namespace platform
