#include "files/walk.h"

#include <algorithm>
#include <atomic>
#include <memory>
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

void call(const OnEntry& fn, const Dir& dir, const std::string& path, const std::string& name,
          const platform::FileInfo& info) {
  if (fn) fn(dir, path, name, info);
}

void call(const OnEntry& fn, const Frame& at, const std::string& name, const platform::FileInfo& info) {
  call(fn, at.dir, at.path, name, info);
}

// The sub-folder `entry` of `parent`, opened and listed; a folder that cannot be listed
// completely is left alone.
Frame enter(const Dir& parent, const std::string& parentPath, const DirEntry& entry, const WalkCallbacks& callbacks) {
  Frame sub;
  sub.path = parentPath.empty() ? entry.name : parentPath + '\\' + entry.name;
  auto dir = platform::openDirAt(parent, entry.name);
  if (!dir.ok()) {
    if (callbacks.failure) callbacks.failure(parent, parentPath, entry.name, dir.error);
    return sub;
  }
  call(callbacks.folderEntered, parent, parentPath, entry.name, entry.info);
  if (platform::Error e = platform::listDir(dir.value(), sub.entries)) {
    sub.entries.clear();
    if (callbacks.failure) callbacks.failure(parent, parentPath, entry.name, e);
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

// The root, opened and listed: the failure that ends the walk before it begins, or none.
// A listing that failed part-way is told in `listed`, and what it read is still walked.
platform::Error openRoot(const std::string& root, Frame& frame, platform::Error& listed) {
  if (platform::Error e = checkRoot(root)) return e;
  auto opened = platform::openDir(root, platform::Follow::no);
  if (!opened.ok()) return opened.error;
  frame.dir = std::move(opened.value());
  listed = platform::listDir(frame.dir, frame.entries);
  sortByName(frame.entries);
  return {};
}

// How many of a folder's files one thread takes at a time, so that the files of a large
// folder may go to several threads.
constexpr std::size_t shareFiles = 256;

// A folder of a parallel walk, kept open until everything in it is done.
struct Node {
  std::shared_ptr<Node> parent;  // none for the root
  DirEntry entry;                // as its parent listed it
  Dir dir;
  std::string path;              // below the root
  std::vector<DirEntry> files;
  // Its work not yet done: its own listing and first share of files, its sub-folders and
  // the other shares of its files. Whoever brings it to 0 closes the folder and leaves it.
  std::atomic<std::size_t> pending{1};
};

// The sub-folder `folder` of `in` to walk, or (a folder without a name) a share of the
// files of `in`.
struct Task {
  std::shared_ptr<Node> in;
  DirEntry folder;
  std::size_t begin = 0, end = 0;
};

void visitFiles(const Node& node, std::size_t begin, std::size_t end, const WalkCallbacks& callbacks) {
  for (std::size_t i = begin; i < end; ++i)
    call(callbacks.file, node.dir, node.path, node.files[i].name, node.files[i].info);
}

// One piece of the folder's work done. The last one closes the folder and leaves it
// through its parent, of whose work the folder was one piece, and so on up.
void done(std::shared_ptr<Node> node, const WalkCallbacks& callbacks) {
  while (node->pending.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    node->dir.reset();
    node->files = {};
    std::shared_ptr<Node> parent = std::move(node->parent);
    if (!parent) return;  // the root is never left
    if (node->entry.info.kind == Kind::folder)
      call(callbacks.folderLeft, parent->dir, parent->path, node->entry.name, node->entry.info);
    node = std::move(parent);
  }
}

// The folder's listing as work: its sub-folders and all shares of its files but the
// first go onto the stack, the first share is visited now.
void spread(const std::shared_ptr<Node>& node, std::vector<DirEntry> entries, std::vector<Task>& stack,
            const WalkCallbacks& callbacks) {
  auto folders = std::partition(entries.begin(), entries.end(), [](const DirEntry& e) { return e.info.kind == Kind::file; });
  entries.erase(std::remove_if(folders, entries.end(), [](const DirEntry& e) { return !enterable(e.info); }),
                entries.end());
  const std::size_t files = static_cast<std::size_t>(folders - entries.begin());
  const std::size_t shares = (files + shareFiles - 1) / shareFiles;
  node->pending.fetch_add(entries.size() - files + (shares > 1 ? shares - 1 : 0), std::memory_order_relaxed);
  for (std::size_t i = files; i < entries.size(); ++i) stack.push_back({node, std::move(entries[i])});
  entries.resize(files);
  node->files = std::move(entries);
  for (std::size_t share = 1; share < shares; ++share)
    stack.push_back({node, {}, share * shareFiles, std::min(files, (share + 1) * shareFiles)});
  visitFiles(*node, 0, std::min(files, shareFiles), callbacks);
  done(node, callbacks);
}

void visit(Task& task, std::vector<Task>& stack, const WalkCallbacks& callbacks) {
  if (task.folder.name.empty()) {
    visitFiles(*task.in, task.begin, task.end, callbacks);
    done(std::move(task.in), callbacks);
    return;
  }
  // A folder that cannot be opened is left at once, as walk() leaves it.
  Frame sub = enter(task.in->dir, task.in->path, task.folder, callbacks);
  auto node = std::make_shared<Node>();
  node->parent = std::move(task.in);
  node->entry = std::move(task.folder);
  node->dir = std::move(sub.dir);
  node->path = std::move(sub.path);
  spread(node, std::move(sub.entries), stack, callbacks);
}

}  // namespace

platform::Error walk(const std::string& root, const WalkCallbacks& callbacks) {
  std::vector<Frame> stack(1);
  platform::Error listed;
  if (platform::Error e = openRoot(root, stack[0], listed)) return e;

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
    Frame sub = enter(frame.dir, frame.path, entry, callbacks);
    stack.push_back(std::move(sub));  // `frame` and `entry` are not used past this point
  }
  return listed;
}

platform::Error walkParallel(const std::string& root, const WalkCallbacks& callbacks, unsigned threads, Slots* slots) {
  if (threads <= 1) return walk(root, callbacks);
  Frame top;
  platform::Error listed;
  if (platform::Error e = openRoot(root, top, listed)) return e;
  auto node = std::make_shared<Node>();
  node->dir = std::move(top.dir);
  std::vector<Task> pile;
  {
    Turn turn(slots);
    spread(node, std::move(top.entries), pile, callbacks);
  }
  if (!pile.empty())
    runPool(
        std::move(pile), threads,
        [&](unsigned, Task& task, std::vector<Task>& stack) { visit(task, stack, callbacks); }, slots);
  return listed;
}

}  // namespace files
