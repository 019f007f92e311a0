// The walk runs on a pool of walkers. Each lists whole folders and keeps its own sums and
// its own biggest files, so nothing is shared per file; folders waiting to be listed
// move to the shared pile only while some walker has nothing to do. The biggest files
// are ranked by size and then by the order of a depth-first walk over sorted names, so
// merging the walkers' heaps gives what one walker would have kept.
#include "disk/analyse.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

#include "disk/entries.h"
#include "disk/recyclable.h"
#include "files/pool.h"
#include "platform/entry.h"
#include "platform/fs.h"
#include "platform/listing.h"
#include "platform/path.h"

namespace disk {
namespace {

using Clock = std::chrono::steady_clock;
using platform::ListedEntry;

constexpr auto phaseEvery = std::chrono::milliseconds(150);
constexpr std::size_t keepChildren = 60;

// A folder waiting to be listed.
struct Folder {
  std::shared_ptr<const platform::Dir> parent;  // none for the root
  std::string prefix;                           // its path and a separator (C:\ for a drive root)
  std::uint32_t pathSize = 0;                   // its path: prefix without the separator
  std::uint32_t nameStart = 0;
  std::uint64_t parentVolume = 0;
  std::uint32_t child = 0;  // the root's direct sub-folder it lies in; 0: the root itself
  bool special = false;     // a reparse point entered: no phase update

  std::string_view path() const { return std::string_view(prefix).substr(0, pathSize); }
  std::string name() const { return prefix.substr(nameStart, pathSize - nameStart); }
};

Folder subFolder(const Folder& parent, std::shared_ptr<const platform::Dir> dir, std::uint64_t volume,
                 std::string_view name, std::uint32_t child, bool special) {
  Folder f{std::move(dir), {}, 0, static_cast<std::uint32_t>(parent.prefix.size()), volume, child, special};
  f.prefix.reserve(parent.prefix.size() + name.size() + 1);
  f.prefix.append(parent.prefix).append(name);
  f.pathSize = static_cast<std::uint32_t>(f.prefix.size());
  f.prefix.push_back('\\');
  return f;
}

struct ChildSum {
  std::atomic<std::int64_t> size{0};
  std::atomic<std::int64_t> files{0};
};

// One walker's sums.
struct Tally {
  std::int64_t total = 0;
  std::int64_t files = 0;
  std::int64_t denied = 0;
  std::array<TypeStat, typeNames.size()> types{};
  FileHeap heap;
  platform::Listing listing;
};

struct Walk {
  Walk(const files::Progress& p, Clock::time_point start) : progress(p), lastPhase(start.time_since_epoch().count()) {}

  const files::Progress& progress;
  std::vector<std::string> childNames{""};  // by child index; set before the pool starts
  std::unique_ptr<ChildSum[]> children;
  std::atomic<Clock::rep> lastPhase;
  std::optional<platform::Identity> rootId;  // of the root as it was listed
};

void notePhase(Walk& w, const Folder& f) {
  const Clock::rep now = Clock::now().time_since_epoch().count();
  Clock::rep last = w.lastPhase.load(std::memory_order_relaxed);
  if (Clock::duration(now - last) > phaseEvery && w.lastPhase.compare_exchange_strong(last, now))
    w.progress.setPhase(std::string(f.path()));
}

void countFile(Tally& t, const Folder& f, std::string_view name, const ListedEntry& e) {
  t.total += e.size;
  t.files += 1;
  const int type = fileTypeIndex(name);
  t.types[type].Size += e.size;
  t.types[type].Files += 1;
  if (t.heap.wants(e.size, f.prefix, name))
    t.heap.push(BigFile{f.prefix + std::string(name), std::string(name), std::string(f.path()), e.size, e.modMs,
                        typeNames[type], false});
}

platform::Result<platform::Dir> openFolder(const Folder& f) {
  if (!f.parent) return platform::openDir(std::string(f.path()), platform::Follow::no);
  return platform::openDirAt(*f.parent, f.name());
}

struct Sums {
  std::int64_t bytes = 0;
  std::int64_t files = 0;
};

// Counted once per folder: the child's sums and the progress counters.
void addSums(Walk& w, std::uint32_t child, Sums s) {
  if (s.files == 0) return;
  w.children[child].size.fetch_add(s.bytes, std::memory_order_relaxed);
  w.children[child].files.fetch_add(s.files, std::memory_order_relaxed);
  w.progress.files += s.files;
  w.progress.bytes += s.bytes;
}

// Lists one folder: counts its files and puts its sub-folders on the stack. The root's
// sub-folders are numbered here as the children.
Sums listFolder(Walk& w, Tally& t, const Folder& f, std::vector<Folder>& stack) {
  if (!f.special) notePhase(w, f);
  Sums sums;
  auto dir = openFolder(f);
  if (!dir.ok()) {
    t.denied += 1;
    return sums;
  }
  if (!f.parent) {
    auto id = platform::dirIdentity(dir.value());
    if (id.ok()) w.rootId = id.value();
  }
  if (platform::listFolder(dir.value(), t.listing)) {
    t.denied += 1;
    if (f.parent) return sums;  // the root keeps what it could read
  }
  if (f.parent && t.listing.volume != f.parentVolume) return sums;  // a mount point, like a junction
  std::shared_ptr<const platform::Dir> self;
  for (const ListedEntry& e : t.listing.entries) {
    const std::string_view name = t.listing.name(e);
    const Met met = classify(e.attrs, e.tag);
    if (met == Met::file) {
      if (!e.known || (e.attrs & offlineMask)) continue;
      countFile(t, f, name, e);
      sums.bytes += e.size;
      sums.files += 1;
    } else if (met == Met::specialFolder || (met == Met::folder && !isSystemVolumeInformation(name))) {
      if (!self) self = std::make_shared<const platform::Dir>(std::move(dir.value()));
      std::uint32_t child = f.child;
      if (!f.parent) {
        child = static_cast<std::uint32_t>(w.childNames.size());
        w.childNames.emplace_back(name);
      }
      stack.push_back(subFolder(f, self, t.listing.volume, name, child, met == Met::specialFolder));
    }
  }
  return sums;
}

// Lists the root on this thread, then the rest on the pool; the tallies come back.
std::vector<Tally> walkTree(Walk& w, Folder root, unsigned walkers) {
  std::vector<Tally> tallies(walkers);
  std::vector<Folder> pile;
  Sums loose = listFolder(w, tallies[0], root, pile);
  w.children = std::make_unique<ChildSum[]>(w.childNames.size());
  addSums(w, 0, loose);
  files::runPool(std::move(pile), walkers, [&](unsigned walker, const Folder& f, std::vector<Folder>& stack) {
    addSums(w, f.child, listFolder(w, tallies[walker], f, stack));
  });
  return tallies;
}

Tally merge(std::vector<Tally>& tallies) {
  Tally all = std::move(tallies[0]);
  for (std::size_t i = 1; i < tallies.size(); ++i) {
    Tally& t = tallies[i];
    all.total += t.total;
    all.files += t.files;
    all.denied += t.denied;
    for (std::size_t k = 0; k < all.types.size(); ++k) {
      all.types[k].Size += t.types[k].Size;
      all.types[k].Files += t.types[k].Files;
    }
    all.heap.merge(std::move(t.heap));
  }
  return all;
}

// Equal sizes in walk order (the root's own files first), so that the answer is the
// same on every run.
std::vector<DiskEntry> largestChildren(const Walk& w, const Folder& root) {
  std::vector<DiskEntry> children;
  for (std::size_t i = 0; i < w.childNames.size(); ++i) {
    const ChildSum& sum = w.children[i];
    if (sum.files == 0) continue;
    if (i == 0) children.push_back({looseFilesName, std::string(root.path()), sum.size, sum.files, false});
    else children.push_back({w.childNames[i], root.prefix + w.childNames[i], sum.size, sum.files, true});
  }
  std::sort(children.begin(), children.end(), [](const DiskEntry& a, const DiskEntry& b) {
    if (a.Size != b.Size) return a.Size > b.Size;
    if (a.IsDir != b.IsDir) return !a.IsDir;
    return a.Name < b.Name;
  });
  if (children.size() > keepChildren) children.resize(keepChildren);
  return children;
}

// Equal sizes in the order of the type table.
std::vector<TypeStat> typesMet(const Tally& t) {
  std::vector<TypeStat> types;
  for (std::size_t k = 0; k < t.types.size(); ++k) {
    if (t.types[k].Files == 0) continue;
    types.push_back(t.types[k]);
    types.back().Type = typeNames[k];
  }
  std::stable_sort(types.begin(), types.end(), [](const TypeStat& a, const TypeStat& b) { return a.Size > b.Size; });
  return types;
}

Folder rootFolder(const std::string& root, bool special) {
  Folder f;
  f.prefix = root;
  f.pathSize = static_cast<std::uint32_t>(root.size());
  if (root.back() != '\\') f.prefix.push_back('\\');
  f.special = special;
  return f;
}

}  // namespace

void to_json(json::Json& j, const DiskEntry& e) {
  j = {{"name", e.Name}, {"path", e.Path}, {"size", e.Size}, {"files", e.Files}, {"isDir", e.IsDir}};
}

void to_json(json::Json& j, const DiskResult& r) {
  j = {{"root", r.Root},
       {"total", r.Total},
       {"files", r.Files},
       {"children", json::nullIfEmpty(r.Children)},
       {"biggest", json::nullIfEmpty(r.Biggest)},
       {"types", json::nullIfEmpty(r.Types)},
       {"denied", r.Denied},
       {"elapsedMs", r.Elapsed}};
}

std::optional<DiskResult> analyse(const std::string& path, const Protection& protection,
                                  const files::Progress& progress, unsigned threads) {
  const Clock::time_point start = Clock::now();
  DiskResult result;
  result.Root = platform::cleanPath(path);
  auto followed = platform::statPath(result.Root, platform::Follow::yes);
  if (!followed.ok() || !followed.value().isDir) return std::nullopt;

  Walk w(progress, start);
  auto own = platform::statPath(result.Root, platform::Follow::no);
  Tally all;
  if (!own.ok()) {
    all.denied = 1;
  } else if (own.value().kind == platform::Kind::folder || own.value().kind == platform::Kind::special) {
    Folder root = rootFolder(result.Root, own.value().kind == platform::Kind::special);
    std::vector<Tally> tallies = walkTree(w, root, files::poolSize(threads, "VANTLE_DISK_THREADS"));
    all = merge(tallies);
    result.Children = largestChildren(w, root);
  }
  result.Total = all.total;
  result.Files = all.files;
  result.Denied = all.denied;
  result.Types = typesMet(all);
  result.Biggest = std::move(all.heap).take();
  replaceRecyclable(result.Biggest, result.Root, w.rootId, protection);
  result.Elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  progress.setPhase("done");
  return result;
}

}  // namespace disk
