// Three sieves, each on fewer files than the one before: the size, from a walk on a pool
// of walkers; a hash of a block at each end of the file, for the files that share their
// size; and a hash of the whole content, for those that share both. Equal sizes with
// equal 128-bit content hashes are copies. The walk keeps only what it needs to find a
// file again (its size, its name and its folder, each folder once), and the reading goes
// through the files a batch at a time, so memory stays small on trees of millions of
// files. Every step ends in an order that depends on the files alone, never on which
// thread did what, so any number of threads gives the same answer.
#include "disk/duplicates.h"

#include <algorithm>
#include <compare>
#include <functional>
#include <memory>
#include <numeric>
#include <queue>
#include <span>
#include <stdexcept>
#include <string_view>

#include "disk/entries.h"
#include "files/pool.h"
#include "platform/file_read.h"
#include "platform/fs.h"
#include "platform/listing.h"
#include "platform/path.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace disk {
namespace {

constexpr std::size_t endBlock = 4096;         // read at each end of a file first
constexpr std::size_t readBlock = 256 * 1024;  // reads of whole files
constexpr std::size_t batchFiles = 1 << 15;    // files read in one batch, at most (unless of one size)
constexpr std::size_t probeChunk = 64;         // files a thread takes at a time for their ends
constexpr std::int64_t wholeChunk = 8 << 20;   // bytes a thread takes at a time to read whole
constexpr std::uint64_t noParent = ~std::uint64_t{0};

// ---- The walk ----

struct FolderRecord {
  std::uint64_t parent;  // ref() of the parent folder, noParent for the root
  std::uint32_t name;    // in its walker's names; the root's is its path
};

struct FileRecord {
  std::int64_t size;
  std::uint32_t folder;  // in the same walker's folders
  std::uint32_t name;
};

// What one walker found; read by every thread once the walk is over.
struct Store {
  std::vector<FolderRecord> folders;
  std::vector<FileRecord> files;
  std::string names;  // NUL-terminated, back to back
  std::int64_t unreadable = 0;
  platform::Listing listing;

  std::uint32_t addName(std::string_view name) {
    if (names.size() + name.size() >= UINT32_MAX) throw std::length_error("too many names for one walker");
    const auto at = static_cast<std::uint32_t>(names.size());
    names.append(name).push_back('\0');
    return at;
  }
  const char* name(std::uint32_t at) const { return names.data() + at; }
};

std::uint64_t ref(unsigned walker, std::uint32_t index) { return std::uint64_t{walker} << 32 | index; }

std::vector<std::uint32_t> upTo(std::size_t n) {
  std::vector<std::uint32_t> all(n);
  std::iota(all.begin(), all.end(), 0u);
  return all;
}

// A folder waiting to be listed.
struct Pending {
  std::shared_ptr<const platform::Dir> parent;  // none for the root
  std::string name;                             // the root: its path
  std::uint64_t parentRef = noParent;
  std::uint64_t parentVolume = 0;
};

struct Search {
  std::int64_t minSize;
  const files::Progress& progress;
  std::vector<Store> stores;  // one per thread
  std::optional<platform::Identity> rootId = {};  // set by the walker that lists the root
};

platform::Result<platform::Dir> openPending(const Pending& f) {
  if (!f.parent) return platform::openDir(f.name, platform::Follow::no);
  return platform::openDirAt(*f.parent, f.name);
}

// Lists one folder: keeps its files of the minimum size, and puts its sub-folders on the stack.
void listFolder(Search& s, unsigned walker, const Pending& f, std::vector<Pending>& stack) {
  Store& store = s.stores[walker];
  auto dir = openPending(f);
  if (!dir.ok()) {
    store.unreadable += 1;
    return;
  }
  if (!f.parent) {
    auto id = platform::dirIdentity(dir.value());
    if (id.ok()) s.rootId = id.value();
  }
  if (platform::listFolder(dir.value(), store.listing)) {
    store.unreadable += 1;
    if (f.parent) return;  // the root keeps what it could read
  }
  if (f.parent && store.listing.volume != f.parentVolume) return;  // a mount point, like a junction
  const auto self = static_cast<std::uint32_t>(store.folders.size());
  store.folders.push_back({f.parentRef, store.addName(f.name)});
  std::shared_ptr<const platform::Dir> open;
  std::int64_t found = 0, bytes = 0;
  for (const platform::ListedEntry& e : store.listing.entries) {
    const std::string_view name = store.listing.name(e);
    const Met met = classify(e.attrs, e.tag);
    if (met == Met::file) {
      if (!e.known) store.unreadable += 1;
      if (!e.known || (e.attrs & offlineMask) || e.size < s.minSize) continue;
      store.files.push_back({e.size, self, store.addName(name)});
      found += 1;
      bytes += e.size;
    } else if (met == Met::specialFolder || (met == Met::folder && !isSystemVolumeInformation(name))) {
      if (!open) open = std::make_shared<const platform::Dir>(std::move(dir.value()));
      stack.push_back({open, std::string(name), ref(walker, self), store.listing.volume});
    }
  }
  s.progress.files += found;
  s.progress.bytes += bytes;
}

// ---- Finding a file again ----

// A file of the walk: its walker's store and its index there.
struct FileRef {
  std::uint32_t walker;
  std::uint32_t index;
};

const FileRecord& record(const Search& s, FileRef f) { return s.stores[f.walker].files[f.index]; }
std::uint64_t folderOf(const Search& s, FileRef f) { return ref(f.walker, record(s, f).folder); }
const char* nameOf(const Search& s, FileRef f) { return s.stores[f.walker].name(record(s, f).name); }

std::string folderPath(const Search& s, std::uint64_t folder) {
  std::vector<const char*> names;
  for (;;) {
    const Store& store = s.stores[folder >> 32];
    const FolderRecord& f = store.folders[static_cast<std::uint32_t>(folder)];
    names.push_back(store.name(f.name));
    if (f.parent == noParent) break;
    folder = f.parent;
  }
  std::string path = names.back();
  for (auto it = names.rbegin() + 1; it != names.rend(); ++it) {
    if (path.back() != '\\') path.push_back('\\');
    path += *it;
  }
  return path;
}

std::string pathOf(const Search& s, FileRef f) {
  std::string path = folderPath(s, folderOf(s, f));
  if (path.back() != '\\') path.push_back('\\');
  return path += nameOf(s, f);
}

// ---- Reading ----

struct Hash {
  std::uint64_t high = 0, low = 0;
  auto operator<=>(const Hash&) const = default;
};

Hash hashOf(XXH128_hash_t h) { return {h.high64, h.low64}; }

struct Probe {
  Hash ends;  // of the first and last blocks; of the whole content when that is no more
  platform::Identity id;
  std::int64_t mod = 0;
  bool ok = false;
};

// A file no larger than its two end blocks is read whole at the first look.
bool readWholeAtOnce(std::int64_t size) { return size <= static_cast<std::int64_t>(2 * endBlock); }

// One thread's buffer and its count of files that could not be read.
struct Reader {
  std::unique_ptr<char[]> buffer = std::make_unique_for_overwrite<char[]>(readBlock);
  std::int64_t unreadable = 0;
};

// Opens files of a run of them in their folders, each folder once for the files of it
// that follow one another.
class FolderCursor {
 public:
  explicit FolderCursor(const Search& s) : s_(s) {}

  platform::Result<platform::OpenFile> open(FileRef f, platform::ReadPattern pattern) {
    const std::uint64_t folder = folderOf(s_, f);
    if (!dir_ || folder != folder_) {
      folder_ = folder;
      auto opened = platform::openDir(folderPath(s_, folder), platform::Follow::no);
      dir_ = opened.ok() ? std::make_unique<platform::Dir>(std::move(opened.value())) : nullptr;
      error_ = opened.error;
    }
    if (!dir_) return platform::fail<platform::OpenFile>(error_);
    return platform::openFileAt(*dir_, nameOf(s_, f), pattern);
  }

 private:
  const Search& s_;
  std::uint64_t folder_ = noParent;
  std::unique_ptr<platform::Dir> dir_;
  platform::Error error_;
};

bool readExactly(const platform::ReadHandle& h, std::int64_t offset, std::span<char> into) {
  auto got = platform::readAt(h, offset, into);
  return got.ok() && got.value() == into.size();
}

// The first look at a file: its identity, and the hash of its ends. False when it cannot
// be read or is no longer the size it was listed with.
bool probe(FileRef f, std::int64_t size, FolderCursor& cursor, Reader& r, Probe& out, std::int64_t& bytes) {
  auto file = cursor.open(f, platform::ReadPattern::ends);
  if (!file.ok() || file.value().size != size) return false;
  const auto& h = file.value().handle;
  std::span<char> buf(r.buffer.get(), 2 * endBlock);
  if (readWholeAtOnce(size)) {
    buf = buf.first(static_cast<std::size_t>(size));
    if (!readExactly(h, 0, buf)) return false;
  } else if (!readExactly(h, 0, buf.first(endBlock)) ||
             !readExactly(h, size - static_cast<std::int64_t>(endBlock), buf.last(endBlock))) {
    return false;
  }
  bytes += static_cast<std::int64_t>(buf.size());
  out = {hashOf(XXH3_128bits(buf.data(), buf.size())), file.value().id, file.value().modMs, true};
  return true;
}

// The hash of the whole content of the file the probe saw. False when it cannot be read,
// or it is another file or of another size now.
bool hashWhole(FileRef f, std::int64_t size, const Probe& seen, FolderCursor& cursor, Reader& r, Hash& out,
               std::int64_t& bytes) {
  auto file = cursor.open(f, platform::ReadPattern::whole);
  if (!file.ok() || file.value().size != size || file.value().id != seen.id) return false;
  XXH3_state_t state;
  XXH3_128bits_reset(&state);
  for (std::int64_t at = 0; at < size;) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(size - at, readBlock));
    if (!readExactly(file.value().handle, at, {r.buffer.get(), want})) return false;
    XXH3_128bits_update(&state, r.buffer.get(), want);
    at += static_cast<std::int64_t>(want);
    bytes += static_cast<std::int64_t>(want);
  }
  out = hashOf(XXH3_128bits_digest(&state));
  return true;
}

// ---- Batches ----

// A stretch of a batch's reading order that one thread takes at a time.
struct Span {
  std::uint32_t begin, end;
  std::int64_t bytes = 0;  // to read whole
};

struct Batch {
  const Search& s;
  std::span<const FileRef> files;  // by size
  unsigned threads;
  std::vector<Reader>& readers;
  std::vector<Probe> probes;

  std::int64_t size(std::uint32_t i) const { return record(s, files[i]).size; }
};

// The batch's members, by folder: the order they are read in.
std::vector<std::uint32_t> byFolder(const Batch& b, std::vector<std::uint32_t> members) {
  std::sort(members.begin(), members.end(),
            [&](std::uint32_t x, std::uint32_t y) { return folderOf(b.s, b.files[x]) < folderOf(b.s, b.files[y]); });
  return members;
}

// Reads the ends of every file of the batch.
void probeAll(Batch& b) {
  const std::vector<std::uint32_t> order = byFolder(b, upTo(b.files.size()));
  std::vector<Span> spans;
  for (std::size_t i = 0; i < order.size(); i += probeChunk)
    spans.push_back(
        {static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(std::min(order.size(), i + probeChunk))});
  b.probes.assign(b.files.size(), Probe{});
  files::runPool(std::move(spans), b.threads, [&](unsigned t, const Span& span, std::vector<Span>&) {
    FolderCursor cursor(b.s);
    std::int64_t bytes = 0, done = 0;
    for (std::uint32_t k = span.begin; k < span.end; ++k) {
      const std::uint32_t i = order[k];
      if (probe(b.files[i], b.size(i), cursor, b.readers[t], b.probes[i], bytes))
        done += 1;
      else
        b.readers[t].unreadable += 1;
    }
    b.s.progress.files += done;
    b.s.progress.bytes += bytes;
  });
}

// Reads whole the given members of the batch: their hashes, by member; a member that
// could not be read keeps no hash.
std::vector<std::optional<Hash>> hashAll(Batch& b, const std::vector<std::uint32_t>& members) {
  const std::vector<std::uint32_t> order = byFolder(b, members);
  std::vector<Span> spans;
  for (std::uint32_t k = 0; k < order.size();) {
    Span span{k, k};
    while (span.end < order.size() && (span.end == k || span.bytes + b.size(order[span.end]) <= wholeChunk))
      span.bytes += b.size(order[span.end++]);
    spans.push_back(span);
    k = span.end;
  }
  // The pile is taken from its end: the largest first, so that no large file is left for last.
  std::stable_sort(spans.begin(), spans.end(), [](const Span& x, const Span& y) { return x.bytes < y.bytes; });

  std::vector<std::optional<Hash>> hashes(b.files.size());
  files::runPool(std::move(spans), b.threads, [&](unsigned t, const Span& span, std::vector<Span>&) {
    FolderCursor cursor(b.s);
    std::int64_t bytes = 0;
    for (std::uint32_t k = span.begin; k < span.end; ++k) {
      const std::uint32_t i = order[k];
      Hash h;
      if (hashWhole(b.files[i], b.size(i), b.probes[i], cursor, b.readers[t], h, bytes))
        hashes[i] = h;
      else
        b.readers[t].unreadable += 1;
    }
    b.s.progress.bytes += bytes;
  });
  return hashes;
}

// Calls each(begin, end) for every run of neighbours that same() finds alike.
template <class It, class Same, class Each>
void forEachRun(It begin, It end, Same same, Each each) {
  while (begin != end) {
    It next = begin + 1;
    while (next != end && same(*begin, *next)) ++next;
    each(begin, next);
    begin = next;
  }
}

struct Member {
  std::uint32_t index;  // in the batch
  Hash hash;
  platform::Identity id;
  std::string path;  // filled where it is needed early: among hard links
};

// Of members with equal hashes, one per file (hard links are one file, known by its first
// path): what is left when that makes at least two.
std::vector<Member> distinctFiles(const Batch& b, std::vector<Member>::iterator begin,
                                  std::vector<Member>::iterator end) {
  std::sort(begin, end, [](const Member& x, const Member& y) { return x.id < y.id; });
  std::vector<Member> out;
  forEachRun(
      begin, end, [](const Member& x, const Member& y) { return x.id == y.id; },
      [&](auto first, auto last) {
        if (last - first > 1)
          for (auto m = first; m != last; ++m) m->path = pathOf(b.s, b.files[m->index]);
        out.push_back(std::move(
            *std::min_element(first, last, [](const Member& x, const Member& y) { return x.path < y.path; })));
      });
  if (out.size() < 2) out.clear();
  return out;
}

void addGroup(const Batch& b, std::vector<Member>::iterator begin, std::vector<Member>::iterator end,
              std::vector<DuplicateGroup>& groups) {
  if (end - begin < 2) return;
  DuplicateGroup g{b.size(begin->index), {}};
  for (auto m = begin; m != end; ++m)
    g.Files.push_back({m->path.empty() ? pathOf(b.s, b.files[m->index]) : std::move(m->path), b.probes[m->index].mod,
                       m->id});
  std::sort(g.Files.begin(), g.Files.end(),
            [](const DuplicateFile& x, const DuplicateFile& y) { return x.Path < y.Path; });
  groups.push_back(std::move(g));
}

bool sameHash(const Member& x, const Member& y) { return x.hash == y.hash; }
bool byHash(const Member& x, const Member& y) { return x.hash < y.hash; }

// The batch's groups of copies: its files come by size; among those of one size, the
// files with equal ends, then, where the ends leave some of the content unread, those
// with equal whole contents.
void groupBatch(Batch& b, std::vector<DuplicateGroup>& groups) {
  probeAll(b);
  std::vector<std::vector<Member>> sets;  // of distinct files, equal in size and ends
  const std::vector<std::uint32_t> all = upTo(b.files.size());
  forEachRun(
      all.begin(), all.end(), [&](std::uint32_t x, std::uint32_t y) { return b.size(x) == b.size(y); },
      [&](auto first, auto last) {
        std::vector<Member> members;
        for (auto i = first; i != last; ++i)
          if (b.probes[*i].ok) members.push_back({*i, b.probes[*i].ends, b.probes[*i].id, {}});
        std::sort(members.begin(), members.end(), byHash);
        forEachRun(members.begin(), members.end(), sameHash, [&](auto from, auto to) {
          if (auto set = distinctFiles(b, from, to); !set.empty()) sets.push_back(std::move(set));
        });
      });
  std::vector<std::uint32_t> unread;
  for (const auto& set : sets)
    if (!readWholeAtOnce(b.size(set[0].index)))
      for (const Member& m : set) unread.push_back(m.index);
  const std::vector<std::optional<Hash>> whole = hashAll(b, unread);
  for (auto& set : sets) {
    if (!readWholeAtOnce(b.size(set[0].index))) {
      std::erase_if(set, [&](const Member& m) { return !whole[m.index]; });
      for (Member& m : set) m.hash = *whole[m.index];
      std::sort(set.begin(), set.end(), byHash);
    }
    forEachRun(set.begin(), set.end(), sameHash, [&](auto from, auto to) { addGroup(b, from, to, groups); });
  }
}

void walk(Search& s, const std::string& root) {
  files::runPool(
      std::vector<Pending>{Pending{nullptr, root}}, static_cast<unsigned>(s.stores.size()),
      [&](unsigned walker, const Pending& f, std::vector<Pending>& stack) { listFolder(s, walker, f, stack); });
}

// The files that share their size with another, by size: each walker's files sorted,
// then merged.
std::vector<FileRef> sameSizes(Search& s) {
  files::runPool(upTo(s.stores.size()), static_cast<unsigned>(s.stores.size()), [&](unsigned, std::uint32_t w, auto&) {
    auto& files = s.stores[w].files;
    std::sort(files.begin(), files.end(), [](const FileRecord& x, const FileRecord& y) { return x.size < y.size; });
  });
  struct Head {
    std::int64_t size;
    FileRef file;
    bool operator>(const Head& o) const { return size > o.size; }
  };
  std::priority_queue<Head, std::vector<Head>, std::greater<>> heads;
  std::size_t count = 0;
  for (std::uint32_t w = 0; w < s.stores.size(); ++w) {
    const auto& files = s.stores[w].files;
    if (!files.empty()) heads.push({files[0].size, {w, 0}});
    count += files.size();
  }
  std::vector<FileRef> out;
  out.reserve(count);
  std::vector<FileRef> run;
  auto endRun = [&] {
    if (run.size() > 1) out.insert(out.end(), run.begin(), run.end());
    run.clear();
  };
  while (!heads.empty()) {
    const Head h = heads.top();
    heads.pop();
    if (!run.empty() && record(s, run.front()).size != h.size) endRun();
    run.push_back(h.file);
    if (h.file.index + 1 < s.stores[h.file.walker].files.size())
      heads.push({s.stores[h.file.walker].files[h.file.index + 1].size, {h.file.walker, h.file.index + 1}});
  }
  endRun();
  return out;
}

// Batches of whole runs of one size, each of batchFiles at most unless one size has more.
template <class Each>
void forEachBatch(const Search& s, std::span<const FileRef> files, Each each) {
  for (std::size_t begin = 0; begin < files.size();) {
    std::size_t end = std::min(files.size(), begin + batchFiles);
    while (end < files.size() && record(s, files[end]).size == record(s, files[end - 1]).size) ++end;
    each(files.subspan(begin, end - begin));
    begin = end;
  }
}

}  // namespace

std::optional<Duplicates> findDuplicates(const std::string& path, std::int64_t minSize, const files::Progress& progress,
                                         unsigned threads) {
  const std::string root = platform::cleanPath(path);
  auto followed = platform::statPath(root, platform::Follow::yes);
  if (!followed.ok() || !followed.value().isDir) return std::nullopt;
  const unsigned n = files::poolSize(threads, "VANTLE_DUP_THREADS");
  Search s{std::max<std::int64_t>(minSize, 1), progress, std::vector<Store>(n)};
  Duplicates result;
  result.root = root;
  progress.setPhase("Listing files");
  auto own = platform::statPath(root, platform::Follow::no);
  if (!own.ok())
    result.Unreadable = 1;
  else if (own.value().kind == platform::Kind::folder || own.value().kind == platform::Kind::special)
    walk(s, root);
  for (Store& store : s.stores) {
    result.Files += static_cast<std::int64_t>(store.files.size());
    result.Unreadable += store.unreadable;
    store.listing = {};
    store.files.shrink_to_fit();  // one walker at a time: the slack of all goes
    store.names.shrink_to_fit();
  }

  const std::vector<FileRef> candidates = sameSizes(s);
  progress.files = 0;
  progress.bytes = 0;
  progress.setPhase("Comparing contents");
  std::vector<Reader> readers(n);
  forEachBatch(s, candidates, [&](std::span<const FileRef> files) {
    Batch b{s, files, n, readers, {}};
    groupBatch(b, result.Groups);
  });
  for (const Reader& r : readers) result.Unreadable += r.unreadable;
  result.rootId = s.rootId;
  for (const DuplicateGroup& g : result.Groups) result.Wasted += g.Size * static_cast<std::int64_t>(g.Files.size() - 1);
  std::sort(result.Groups.begin(), result.Groups.end(), [](const DuplicateGroup& x, const DuplicateGroup& y) {
    const std::int64_t wx = x.Size * static_cast<std::int64_t>(x.Files.size() - 1);
    const std::int64_t wy = y.Size * static_cast<std::int64_t>(y.Files.size() - 1);
    if (wx != wy) return wx > wy;
    return x.Files[0].Path < y.Files[0].Path;
  });
  progress.setPhase("done");
  return result;
}

}  // namespace disk
