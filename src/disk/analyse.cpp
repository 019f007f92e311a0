// The walk runs on a pool of walkers. Each lists whole folders and keeps its own sums, its
// own biggest files of each type and, for a map, its own notes of the folders it listed,
// so nothing is shared per file; folders waiting to be listed move to the shared pile
// only while some walker has nothing to do. The biggest files are ranked by size and then
// by the order of a depth-first walk over sorted names, so merging the walkers' heaps
// gives what one walker would have kept; the biggest of all are the biggest of the types.
#include "disk/analyse.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>

#include "disk/entries.h"
#include "disk/map.h"
#include "disk/recyclable.h"
#include "disk/tree.h"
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
  FolderRef parentNotes;    // the notes of the folder it lies in

  std::string_view path() const { return std::string_view(prefix).substr(0, pathSize); }
  std::string_view name() const { return std::string_view(prefix).substr(nameStart, pathSize - nameStart); }
};

Folder subFolder(const Folder& parent, std::shared_ptr<const platform::Dir> dir, std::uint64_t volume,
                 std::string_view name, std::uint32_t child, bool special, FolderRef notes) {
  Folder f{std::move(dir), {}, 0, static_cast<std::uint32_t>(parent.prefix.size()), volume, child, special, notes};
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
  std::array<FileHeap, typeNames.size()> biggest;  // by type
  FolderNotes notes;
  platform::Listing listing;
};

struct Walk {
  Walk(const files::Progress& p, Clock::time_point start, bool keepTree)
      : progress(p), lastPhase(start.time_since_epoch().count()), keepTree(keepTree) {}

  const files::Progress& progress;
  std::vector<std::string> childNames{""};  // by child index; set before the pool starts
  std::unique_ptr<ChildSum[]> children;
  std::atomic<Clock::rep> lastPhase;
  std::optional<platform::Identity> rootId;  // of the root as it was listed
  const bool keepTree;                       // notes of the folders for a map
};

void notePhase(Walk& w, const Folder& f) {
  const Clock::rep now = Clock::now().time_since_epoch().count();
  Clock::rep last = w.lastPhase.load(std::memory_order_relaxed);
  if (Clock::duration(now - last) > phaseEvery && w.lastPhase.compare_exchange_strong(last, now))
    w.progress.setPhase(std::string(f.path()));
}

// Gives the file's type. `notes`: the folder's record, when the walk keeps a tree.
int countFile(Tally& t, const Folder& f, std::string_view name, const ListedEntry& e,
              std::optional<std::uint32_t> notes) {
  t.total += e.size;
  t.files += 1;
  const int type = fileTypeIndex(name);
  t.types[type].Size += e.size;
  t.types[type].Files += 1;
  FileHeap& heap = t.biggest[type];
  if (heap.wants(e.size, f.prefix, name))
    heap.push(BigFile{f.prefix + std::string(name), std::string(name), std::string(f.path()), e.size, e.modMs,
                      typeNames[type], false});
  if (notes && t.notes.files.wants(e.size))
    t.notes.files.add(KeptFile{e.size, *notes, static_cast<std::uint8_t>(type), std::string(name)});
  return type;
}

// The type with the most bytes, the first of equal ones; -1 for none.
int mainType(const std::array<std::int64_t, typeNames.size()>& bytes) {
  const auto most = std::max_element(bytes.begin(), bytes.end());
  return *most > 0 ? static_cast<int>(most - bytes.begin()) : -1;
}

platform::Result<platform::Dir> openFolder(const Folder& f) {
  if (!f.parent) return platform::openDir(std::string(f.path()), platform::Follow::no);
  return platform::openDirAt(*f.parent, std::string(f.name()));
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
Sums listFolder(Walk& w, Tally& t, unsigned walker, const Folder& f, std::vector<Folder>& stack) {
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
  std::optional<std::uint32_t> notes;
  if (w.keepTree) notes = t.notes.add(f.parentNotes, f.name());
  const FolderRef here{walker, notes.value_or(0)};
  std::array<std::int64_t, typeNames.size()> typeBytes{};
  std::shared_ptr<const platform::Dir> self;
  for (const ListedEntry& e : t.listing.entries) {
    const std::string_view name = t.listing.name(e);
    const Met met = classify(e.attrs, e.tag);
    if (met == Met::file) {
      if (!e.known || (e.attrs & offlineMask)) continue;
      typeBytes[countFile(t, f, name, e, notes)] += e.size;
      sums.bytes += e.size;
      sums.files += 1;
    } else if (met == Met::specialFolder || (met == Met::folder && !isSystemVolumeInformation(name))) {
      if (!self) self = std::make_shared<const platform::Dir>(std::move(dir.value()));
      std::uint32_t child = f.child;
      if (!f.parent) {
        child = static_cast<std::uint32_t>(w.childNames.size());
        w.childNames.emplace_back(name);
      }
      stack.push_back(subFolder(f, self, t.listing.volume, name, child, met == Met::specialFolder, here));
    }
  }
  if (notes) t.notes.setOwn(*notes, sums.bytes, sums.files, mainType(typeBytes));
  return sums;
}

// Lists the root on this thread, then the rest on the pool; the tallies come back.
std::vector<Tally> walkTree(Walk& w, Folder root, unsigned walkers) {
  std::vector<Tally> tallies(walkers);
  std::vector<Folder> pile;
  Sums loose = listFolder(w, tallies[0], 0, root, pile);
  w.children = std::make_unique<ChildSum[]>(w.childNames.size());
  addSums(w, 0, loose);
  files::runPool(std::move(pile), walkers, [&](unsigned walker, const Folder& f, std::vector<Folder>& stack) {
    addSums(w, f.child, listFolder(w, tallies[walker], walker, f, stack));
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
    for (std::size_t k = 0; k < all.biggest.size(); ++k) all.biggest[k].merge(std::move(t.biggest[k]));
  }
  return all;
}

// The biggest of all: of each type's biggest, as one heap would have kept them.
std::vector<BigFile> biggestOfAll(const std::array<std::vector<BigFile>, typeNames.size()>& byType) {
  FileHeap heap;
  for (const auto& list : byType)
    for (const BigFile& f : list)
      if (heap.wants(f.Size, f.Path, {})) heap.push(f);
  return std::move(heap).take();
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
                                  const files::Progress& progress, unsigned threads, DiskMap* map) {
  const Clock::time_point start = Clock::now();
  DiskResult result;
  result.Root = platform::cleanPath(path);
  auto followed = platform::statPath(result.Root, platform::Follow::yes);
  if (!followed.ok() || !followed.value().isDir) return std::nullopt;

  Walk w(progress, start, map != nullptr);
  auto own = platform::statPath(result.Root, platform::Follow::no);
  Tally all;
  std::vector<FolderNotes> notes;
  if (!own.ok()) {
    all.denied = 1;
  } else if (own.value().kind == platform::Kind::folder || own.value().kind == platform::Kind::special) {
    Folder root = rootFolder(result.Root, own.value().kind == platform::Kind::special);
    std::vector<Tally> tallies = walkTree(w, root, files::poolSize(threads, "VANTLE_DISK_THREADS"));
    for (Tally& t : tallies) notes.push_back(std::move(t.notes));
    all = merge(tallies);
    result.Children = largestChildren(w, root);
  }
  result.Total = all.total;
  result.Files = all.files;
  result.Denied = all.denied;
  result.Types = typesMet(all);
  std::array<std::vector<BigFile>, typeNames.size()> byType;
  for (std::size_t k = 0; k < byType.size(); ++k) byType[k] = std::move(all.biggest[k]).take();
  replaceRecyclable(byType, result.Root, w.rootId, protection);
  result.Biggest = biggestOfAll(byType);
  if (map) {
    map->Root = result.Root;
    map->Total = result.Total;
    map->Tree = FolderTree(result.Root, std::move(notes), shownBytes(result.Total));
    map->ByType = std::move(byType);
  }
  result.Elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
  progress.setPhase("done");
  return result;
}

}  // namespace disk
