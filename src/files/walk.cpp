#include "files/walk.h"

#include <algorithm>
#include <vector>

#include "platform/clock.h"
#include "platform/path.h"

namespace files {

using platform::Dir;
using platform::DirEntry;
using platform::Kind;

namespace {

struct Frame {
  Dir dir;
  std::vector<DirEntry> entries;
  size_t next = 0;
};

void sortByName(std::vector<DirEntry>& entries) {
  std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
}

bool tooYoung(const platform::FileInfo& info, std::int64_t now, std::chrono::milliseconds minAge) {
  return minAge.count() > 0 && now - info.modMs < minAge.count();
}

bool enterable(const platform::FileInfo& info) {
  return info.kind == Kind::folder || (info.kind == Kind::special && info.isDir);
}

// The contents of a sub-folder; a folder that cannot be listed completely is left alone.
std::vector<DirEntry> listSub(const Dir& dir) {
  std::vector<DirEntry> entries;
  if (platform::listDir(dir, entries)) entries.clear();
  sortByName(entries);
  return entries;
}

// A root that is a regular file: that one file, deleted (if at all) through its folder.
void visitFileRoot(const std::string& root, const platform::FileInfo& info, const OnFile& onFile) {
  auto parent = platform::openDir(platform::dirName(root), platform::Follow::no);
  if (parent.ok()) onFile(parent.value, platform::baseName(root), info);
}

}  // namespace

platform::Error walkFiles(const std::string& root, std::chrono::milliseconds minAge, const OnFile& onFile,
                          const OnFolderLeft& onFolderLeft) {
  const std::int64_t now = unixNowMs();
  auto rootInfo = platform::statPath(root, platform::Follow::no);
  if (!rootInfo.ok()) return rootInfo.error;
  if (rootInfo.value.kind == Kind::file) {
    if (!tooYoung(rootInfo.value, now, minAge)) visitFileRoot(root, rootInfo.value, onFile);
    return {};
  }
  if (rootInfo.value.kind != Kind::folder) return {};  // a link or special root: nothing

  auto opened = platform::openDir(root, platform::Follow::no);
  if (!opened.ok()) return opened.error;
  std::vector<Frame> stack(1);
  stack[0].dir = std::move(opened.value);
  platform::Error listed = platform::listDir(stack[0].dir, stack[0].entries);
  // The root's entries that could be read are still visited.
  if (listed.code == platform::Errc::denied && stack[0].entries.empty()) return listed;
  sortByName(stack[0].entries);

  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.entries.size()) {
      stack.pop_back();
      if (stack.empty()) break;
      const Frame& parent = stack.back();
      const DirEntry& left = parent.entries[parent.next - 1];
      if (left.info.kind == Kind::folder && onFolderLeft) onFolderLeft(parent.dir, left.name, left.info);
      continue;
    }
    const DirEntry& entry = frame.entries[frame.next++];
    if (entry.info.kind == Kind::file) {
      if (!tooYoung(entry.info, now, minAge)) onFile(frame.dir, entry.name, entry.info);
      continue;
    }
    if (!enterable(entry.info)) continue;
    Frame sub;
    auto dir = platform::openDirAt(frame.dir, entry.name);
    if (dir.ok()) {
      sub.entries = listSub(dir.value);
      sub.dir = std::move(dir.value);
    }
    stack.push_back(std::move(sub));  // `frame` and `entry` are not used past this point
  }
  return {};
}

}  // namespace files
