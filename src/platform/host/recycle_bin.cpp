// The host's Recycle Bin is the user's freedesktop trash: the items are the entries of
// Trash/files, their descriptions the files of Trash/info.
#include "platform/recycle_bin.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/fs.h"
#include "platform/host/data_home.h"
#include "platform/host/dir_ops.h"
#include "platform/host/error.h"
#include "platform/host/handle.h"
#include "platform/host/uri_path.h"
#include "platform/recycle_move.h"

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
  return contentSize(sub.value());
}

Result<std::int64_t> contentSize(const Dir& dir) {
  std::vector<DirEntry> entries;
  if (auto e = host::listFd(host::fdOf(dir), entries)) return fail<std::int64_t>(e);
  Result<std::int64_t> total;
  for (const DirEntry& entry : entries) {
    auto size = entrySize(dir, entry);
    if (!size.ok()) return size;
    total.value() += size.value();
  }
  return total;
}

Error removeEntries(const Dir& dir);

Error removeEntry(const Dir& parent, const DirEntry& entry) {
  int flags = 0;
  if (entry.info.kind == Kind::folder) {
    auto sub = host::openDirAtFd(host::fdOf(parent), entry.name);
    if (!sub.ok()) return sub.error;
    if (auto e = removeEntries(sub.value())) return e;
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
  return dir.value().valid() ? removeEntries(dir.value()) : Error{};
}

std::string trashInfo(const std::string& path) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  std::string info = "[Trash Info]\nPath=";
  info += host::uriPath(path);
  info += "\nDeletionDate=";
  info += date;
  info += '\n';
  return info;
}

// Reserves a name in the trash by creating its description exclusively: the file's own
// name, else the name with .2, .3, ... after it, whichever is free in both folders.
std::string reserveName(const std::string& trash, const std::string& name, const std::string& info) {
  for (int i = 1; i < 10000; ++i) {
    std::string candidate = i == 1 ? name : name + "." + std::to_string(i);
    std::string infoPath = trash + "/info/" + candidate + ".trashinfo";
    host::Fd fd = host::own(open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd.valid()) {
      if (errno == EEXIST) continue;
      return "";
    }
    struct stat st;
    bool taken = lstat((trash + "/files/" + candidate).c_str(), &st) == 0;
    if (taken || host::writeAll(fd.get(), info) || host::closeFd(fd)) {
      unlink(infoPath.c_str());
      if (taken) continue;
      return "";
    }
    return candidate;
  }
  return "";
}

}  // namespace

backend::Moved backend::moveToRecycleBin(const Dir& parent, const std::string& name, const Entry& file) {
  std::string home = host::dataHome();
  if (home.empty()) return Moved::failed;
  const std::string trash = home + "/Trash";
  if (host::makeHostDirs(trash + "/files") || host::makeHostDirs(trash + "/info")) return Moved::failed;
  auto bin = openTrashPart("files");
  auto folder = host::pathOfFd(host::fdOf(parent));
  struct stat st, binSt;
  if (!bin.ok() || !bin.value().valid() || !folder.ok() || fstat(static_cast<int>(file.get()), &st) != 0 ||
      fstat(host::fdOf(bin.value()), &binSt) != 0)
    return Moved::failed;
  // The shell asks before deleting for good what its Recycle Bin cannot take; here the
  // answer is always no.
  if (st.st_dev != binSt.st_dev) return Moved::aborted;
  std::string kept = reserveName(trash, name, trashInfo(folder.value() + "/" + name));
  if (kept.empty()) return Moved::failed;
  const int from = host::fdOf(parent), to = host::fdOf(bin.value());
  const std::string info = trash + "/info/" + kept + ".trashinfo";
  if (renameat2(from, name.c_str(), to, kept.c_str(), RENAME_NOREPLACE) != 0) {
    unlink(info.c_str());
    return Moved::failed;
  }
  // The name may have been given to another file since it was opened: that one goes back.
  struct stat moved;
  if (fstatat(to, kept.c_str(), &moved, AT_SYMLINK_NOFOLLOW) == 0 && moved.st_dev == st.st_dev &&
      moved.st_ino == st.st_ino)
    return Moved::done;
  if (renameat2(to, kept.c_str(), from, name.c_str(), RENAME_NOREPLACE) == 0) unlink(info.c_str());
  return Moved::changed;
}

Result<RecycleBinInfo> backend::queryRecycleBin() {
  auto files = openTrashPart("files");
  if (!files.ok()) return fail<RecycleBinInfo>(files.error);
  Result<RecycleBinInfo> r;
  if (!files.value().valid()) return r;
  std::vector<DirEntry> items;
  if (auto e = host::listFd(host::fdOf(files.value()), items)) return fail<RecycleBinInfo>(e);
  for (const DirEntry& item : items) {
    auto size = entrySize(files.value(), item);
    if (!size.ok()) return fail<RecycleBinInfo>(size.error);
    r.value().size += size.value();
    r.value().items += 1;
  }
  return r;
}

Error backend::emptyRecycleBin() {
  // Descriptions go only once their items are gone, so a failure leaves no item
  // without its description.
  if (auto e = emptyPart("files")) return e;
  return emptyPart("info");
}

}  // namespace platform
