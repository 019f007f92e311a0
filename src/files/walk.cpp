#include "files/walk.h"

#include <algorithm>
#include <vector>

#include "platform/path.h"

namespace files {

using platform::Dir;
using platform::DirEntry;
using platform::Kind;

namespace {

struct Frame {
  Dir dir;
  std::string path;  // below the root
  std::vector<DirEntry> entries;
  size_t next = 0;
};

void sortByName(std::vector<DirEntry>& entries) {
  std::sort(entries.begin(), entries.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
}

bool enterable(const platform::FileInfo& info) {
  return info.kind == Kind::folder || (info.kind == Kind::special && info.isDir);
}

void call(const OnEntry& fn, const Frame& at, const std::string& name, const platform::FileInfo& info) {
  if (fn) fn(at.dir, at.path, name, info);
}

// The sub-folder `entry` of `parent`, opened and listed; a folder that cannot be listed
// completely is left alone.
Frame enter(const Frame& parent, const DirEntry& entry, const WalkCallbacks& callbacks) {
  Frame sub;
  sub.path = parent.path.empty() ? entry.name : parent.path + '\\' + entry.name;
  auto dir = platform::openDirAt(parent.dir, entry.name);
  if (!dir.ok()) {
    if (callbacks.failure) callbacks.failure(parent.dir, parent.path, entry.name, dir.error);
    return sub;
  }
  call(callbacks.folderEntered, parent, entry.name, entry.info);
  if (platform::Error e = platform::listDir(dir.value(), sub.entries)) {
    sub.entries.clear();
    if (callbacks.failure) callbacks.failure(parent.dir, parent.path, entry.name, e);
  }
  sortByName(sub.entries);
  sub.dir = std::move(dir.value());
  return sub;
}

// What stands at the root, never followed: a folder, or the failure that says why not.
platform::Error checkRoot(const std::string& root) {
  auto info = platform::statPath(root, platform::Follow::no);
  if (!info.ok()) {
    platform::Error e = std::move(info.error);
    if (e.code == platform::Errc::notDir) e.code = platform::Errc::notFound;  // a file above it: no such root
    return e;
  }
  if (info.value().kind != Kind::folder) return platform::makeError(platform::Errc::notDir, "not a folder: " + root);
  return {};
}

}  // namespace

platform::Error walk(const std::string& root, const WalkCallbacks& callbacks) {
  if (platform::Error e = checkRoot(root)) return e;
  auto opened = platform::openDir(root, platform::Follow::no);
  if (!opened.ok()) return opened.error;
  std::vector<Frame> stack(1);
  stack[0].dir = std::move(opened.value());
  // The root's entries that could be read are still visited; the failure is told at the end.
  platform::Error listed = platform::listDir(stack[0].dir, stack[0].entries);
  sortByName(stack[0].entries);

  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.entries.size()) {
      stack.pop_back();
      if (stack.empty()) break;
      const Frame& parent = stack.back();
      const DirEntry& left = parent.entries[parent.next - 1];
      if (left.info.kind == Kind::folder) call(callbacks.folderLeft, parent, left.name, left.info);
      continue;
    }
    const DirEntry& entry = frame.entries[frame.next++];
    if (entry.info.kind == Kind::file) {
      call(callbacks.file, frame, entry.name, entry.info);
      continue;
    }
    if (!enterable(entry.info)) continue;
    Frame sub = enter(frame, entry, callbacks);
    stack.push_back(std::move(sub));  // `frame` and `entry` are not used past this point
  }
  return listed;
}

}  // namespace files
