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
#include "platform/host/drive_map.h"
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

// A description's DeletionDate ("2026-01-02T03:04:05", local time) in Unix milliseconds;
// 0 when it has none that reads.
std::int64_t deletionDate(const std::string& value) {
  std::tm local{};
  if (std::sscanf(value.c_str(), "%d-%d-%dT%d:%d:%d", &local.tm_year, &local.tm_mon, &local.tm_mday, &local.tm_hour,
                  &local.tm_min, &local.tm_sec) != 6)
    return 0;
  local.tm_year -= 1900;
  local.tm_mon -= 1;
  local.tm_isdst = -1;
  const std::time_t t = std::mktime(&local);
  return t == static_cast<std::time_t>(-1) ? 0 : static_cast<std::int64_t>(t) * 1000;
}

// The item as its description tells it: its name and folder where it was deleted (as
// a Windows path, when a drive covers it) and when.
RecycledItem describe(const std::string& trash, const DirEntry& entry, std::int64_t size) {
  RecycledItem item{entry.name, "", size, 0};
  auto info = host::readHostFile(trash + "/info/" + entry.name + ".trashinfo");
  if (!info.ok()) return item;
  std::size_t at = 0;
  const std::string& text = info.value();
  while (at < text.size()) {
    std::size_t end = std::min(text.find('\n', at), text.size());
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.starts_with("DeletionDate=")) item.deletedMs = deletionDate(line.substr(13));
    if (!line.starts_with("Path=")) continue;
    const std::string path = host::pathOfUri(line.substr(5));
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || path.front() != '/') continue;
    item.name = path.substr(slash + 1);
    item.from = host::windowsPath(slash == 0 ? "/" : path.substr(0, slash)).value_or("");
  }
  return item;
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

Result<std::vector<RecycledItem>> backend::listRecycleBin() {
  using Items = std::vector<RecycledItem>;
  auto files = openTrashPart("files");
  if (!files.ok()) return fail<Items>(files.error);
  Result<Items> out;
  if (!files.value().valid()) return out;
  std::vector<DirEntry> entries;
  if (auto e = host::listFd(host::fdOf(files.value()), entries)) return fail<Items>(e);
  const std::string trash = host::dataHome() + "/Trash";
  for (const DirEntry& entry : entries) {
    auto size = entrySize(files.value(), entry);
    out.value().push_back(describe(trash, entry, size.ok() ? size.value() : 0));
  }
  return out;
}

Error backend::emptyRecycleBin() {
  // Descriptions go only once their items are gone, so a failure leaves no item
  // without its description.
  if (auto e = emptyPart("files")) return e;
  return emptyPart("info");
}

}  // namespace platform
