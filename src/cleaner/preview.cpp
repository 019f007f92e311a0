/*
 * Keeps a browsable list of the files that each target's scan found, on disk instead of in memory.
 * Scanning threads hand files to a TargetRecorder, which buffers them in shards and appends them
 * to a ".rec" and a ".names" file. PreviewStore::finish flushes the shards, moves those files into
 * a TargetList and lets ListBuilder write the sorted ".idx" file, then publishes the list under
 * the store's mutex. Readers take a shared pointer to a list and read just the window of record
 * numbers that a page needs, so a list's files stay until its last holder lets go. Keep rules are
 * applied when a page or summary is read, not when the list is made, so changed rules need no new
 * scan. A lock file beside the store's folder tells other processes that the store is in use.
 */
#include "cleaner/preview.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <span>
#include <thread>
#include <tuple>
#include <type_traits>

#include "platform/fs.h"
#include "platform/path.h"
#include "platform/text.h"

namespace cleaner {

namespace {

// One file of a list as it lies in the ".rec" file; its path, below its folder, lies at
// nameOff in the ".names" file. Records and paths are written in the same order.
struct StoredFile {
  // The struct is written to disk byte for byte, so its 32 bytes must stay free of padding: three
  // fields of eight bytes, then two of four. The assertion below stops a change that breaks this.
  std::int64_t size;
  std::int64_t mod;
  // While the record is still in a shard's buffer this counts from the start of that shard's
  // names; flush() turns it into an offset in the file.
  std::uint64_t nameOff;
  std::uint32_t nameLen;
  std::uint32_t folder;
};
static_assert(sizeof(StoredFile) == 32 && std::is_trivially_copyable_v<StoredFile>);

// A shard's buffer is written out past this; eight of them stay small beside the walk.
constexpr std::size_t flushAt = 128 * 1024;
// At 32 bytes a record, one chunk is 256 KiB.
constexpr std::size_t chunkRecords = 8192;  // read back this many at a time
// sortByName() holds folder numbers in 16 bits, so a recorder with more folders than this fails as
// a whole.
constexpr std::uint32_t maxFolders = std::numeric_limits<std::uint16_t>::max();

// The ".idx" file: one array of record numbers per section, each as long as the list.
enum Section : int { sizeFlat, nameFlat, dateFlat, sizeGrouped, nameGrouped, dateGrouped, groupOf };

// The number is used both as an index into groupOrders and as a step from sizeFlat or sizeGrouped,
// so the three sorts in Section must stand in the order of PreviewSort's values.
int sortIndex(PreviewSort sort) { return static_cast<int>(sort); }

std::uint32_t foldAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + 32u : c; }

// Path order: element by element (a separator sorts before any character), letter case
// of A to Z ignored, then byte order.
bool pathLess(std::string_view a, std::string_view b) {
  // The separator counts as 0 so that a folder's content stays together: "a\z" comes before "a b",
  // although a backslash is a greater byte than a space. makeGroups() depends on this.
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    const std::uint32_t ka = ca == '\\' ? 0 : foldAscii(ca), kb = cb == '\\' ? 0 : foldAscii(cb);
    if (ka != kb) return ka < kb;
  }
  // When one path is the start of the other, the shorter comes first. Paths that differ only in
  // letter case reach the byte comparison, so two different paths never count as equal.
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

// Sorts by `less` (a strict order with no ties) through merges of the ascending runs that
// the numbers come in: a walk lists each folder in name order, so the name order costs
// little more than one look at each file.
template <class Less>
void sortRuns(std::vector<std::uint32_t>& order, Less less) {
  // Holds the start of each run and, last, the end of the list. The numbers 3 5 1 2 in plain
  // ascending order give 0, 2, 4: two runs. An empty list gives 0, 0, which the loop below leaves
  // alone.
  std::vector<std::size_t> runs{0};
  for (std::size_t i = 1; i < order.size(); ++i)
    if (less(order[i], order[i - 1])) runs.push_back(i);
  runs.push_back(order.size());
  std::vector<std::uint32_t> merged;
  // Each round merges neighbouring runs in pairs and so halves their number, rounded up, until one
  // is left.
  while (runs.size() > 2) {
    merged.resize(order.size());
    std::vector<std::size_t> next{0};
    for (std::size_t k = 0; k + 1 < runs.size(); k += 2) {
      // A last run without a partner is merged with an empty range, which just copies it. With
      // runs at 0, 2, 4, 5 the second pair is 4 to 5 and nothing, and the next round has 0, 4, 5.
      const std::size_t end = k + 2 < runs.size() ? runs[k + 2] : runs[k + 1];
      std::merge(order.begin() + runs[k], order.begin() + runs[k + 1], order.begin() + runs[k + 1],
                 order.begin() + end, merged.begin() + runs[k], less);
      next.push_back(end);
    }
    order.swap(merged);
    runs = std::move(next);
  }
}

bool sameFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return foldAscii(static_cast<unsigned char>(x)) == foldAscii(static_cast<unsigned char>(y));
         });
}

bool readExact(const platform::ScratchFile& file, std::int64_t offset, std::span<char> into) {
  // A short read counts as a failure, so callers never work on a buffer that is only partly
  // filled.
  auto got = platform::readScratchAt(file, offset, into);
  return got.ok() && got.value() == into.size();
}

template <class T>
bool readArray(const platform::ScratchFile& file, std::int64_t offset, std::vector<T>& into) {
  return readExact(file, offset, {reinterpret_cast<char*>(into.data()), into.size() * sizeof(T)});
}

template <class T>
platform::Error writeArray(const platform::ScratchFile& file, std::int64_t offset, const std::vector<T>& from) {
  return platform::writeScratchAt(file, offset, {reinterpret_cast<const char*>(from.data()), from.size() * sizeof(T)});
}

// A path below one of a list's folders.
std::string& joinBelow(std::string& out, const std::string& folder, std::string_view below) {
  // The caller's string is reused, so a loop over many files need not allocate for each path. A
  // folder such as "C:\" already ends in a separator and gets no second one.
  out.assign(folder);
  if (out.empty() || !platform::isSeparator(out.back())) out.push_back('\\');
  return out.append(below);
}

void removeAt(const std::string& path) {
  auto dir = platform::openDir(platform::dirName(path), platform::Follow::no);
  if (dir.ok()) (void)platform::removeFileAt(dir.value(), platform::baseName(path));  // what stays is harmless
}

// A store's folder and everything in it (it holds files only).
void removeFolder(const std::string& folder) {
  // The handle to the folder lives only in this block, so it is closed before the folder itself is
  // removed through its parent below.
  if (auto dir = platform::openDir(folder, platform::Follow::no); dir.ok()) {
    std::vector<platform::DirEntry> entries;
    (void)platform::listDir(dir.value(), entries);
    for (const auto& entry : entries)
      if (entry.info.kind != platform::Kind::folder) (void)platform::removeFileAt(dir.value(), entry.name);
  }
  if (auto parent = platform::openDir(platform::dirName(folder), platform::Follow::no); parent.ok())
    (void)platform::removeDirAt(parent.value(), platform::baseName(folder));
}

// The stores whose lock no Vantle holds: left by one that ended without removing them.
void removeAbandoned(const std::string& base) {
  auto dir = platform::openDir(base, platform::Follow::no);
  if (!dir.ok()) return;
  std::vector<platform::DirEntry> entries;
  (void)platform::listDir(dir.value(), entries);
  constexpr std::string_view suffix = ".lock";
  for (const auto& entry : entries) {
    if (entry.info.kind != platform::Kind::file || !entry.name.ends_with(suffix)) continue;
    const std::string lockPath = platform::joinPath(base, entry.name);
    // Getting the lock is the proof that the store has no owner. It is held while the folder is
    // removed, and let go just before the lock file itself is deleted.
    auto held = platform::tryLockFile(lockPath);
    if (!held.ok()) continue;  // its Vantle runs (or it cannot be told)
    // The lock file "x.lock" stands beside the folder "x", so cutting the suffix gives the store's
    // folder.
    removeFolder(platform::joinPath(base, entry.name.substr(0, entry.name.size() - suffix.size())));
    held.value() = platform::FileLock();
    removeAt(lockPath);
  }
}

struct GroupInfo {
  // Index into the list's folders. A group is one first-level folder below it, or the files that
  // lie directly in it.
  std::uint32_t folder = 0;
  // Spelled as in the first of its files in name order; empty for the group of files lying
  // directly in the folder.
  std::string name;
  // This, the bytes and the newest date are filled by sortByKey() during the size pass and are
  // zero before it.
  std::int64_t files = 0;  // as listed, kept ones too
  std::int64_t bytes = 0;
  std::int64_t mod = 0;
  // Counted from the start of a section, and the same in all three grouped sections.
  std::int64_t start = 0;  // where its files begin in the grouped sections
};

struct Kept {
  std::int64_t files = 0;
  std::int64_t bytes = 0;
};

PreviewTotals totalsOf(std::int64_t files, std::int64_t bytes, const Kept& kept) {
  // Files and Bytes are what remains after the rules: 10 files of 500 bytes with 3 files of 120
  // bytes kept give 7, 380, 3, 120.
  return {files - kept.files, bytes - kept.bytes, kept.files, kept.bytes};
}

void addTotals(PreviewTotals& to, const PreviewTotals& more) {
  to.Files += more.Files;
  to.Bytes += more.Bytes;
  to.KeptFiles += more.KeptFiles;
  to.KeptBytes += more.KeptBytes;
}

// The path rules of a keeper as one text: the same text, the same files kept.
std::string pathRulesKey(const Keeper& keep) {
  std::string key;
  // Site rules have no path and are left out, so a change to them alone does not cause a new
  // count.
  for (const KeepRule& rule : keep.rules())
    if (!rule.Path.empty()) key += rule.Target + '\n' + rule.Path + '\n';
  return key;
}

template <class Row>
void pageToJson(json::Json& j, const PreviewPage<Row>& page) {
  j = {{"total", page.Total}, {"offset", page.Offset}, {"rows", json::Json::array()}};
  for (const Row& row : page.Rows) j["rows"].push_back(row);
}

}  // namespace

// One target's list, as its scan left it; read only, by any number of threads.
class TargetList {
 public:
  std::string target;
  std::string scan;
  // Full path of the list's files without their extension; the destructor removes them by it.
  std::string stem;
  platform::ScratchFile records, names, index;
  std::int64_t count = 0;
  std::int64_t bytes = 0;
  // A record's folder number is an index here, so the order must not change once files are
  // recorded.
  std::vector<std::string> folders;
  // A group's number is its index here. It is what the ".idx" file stores per record and what a
  // page request names.
  std::vector<GroupInfo> groups;
  // Group numbers in each sort's forward order; a reversed page reads the same array from its end.
  std::array<std::vector<std::uint32_t>, 3> groupOrders;  // by PreviewSort
  std::int64_t cookies = 0, cookieBytes = 0;
  bool sitesKept = false;

  TargetList() = default;
  // A copy would remove the files under the original, as the destructor deletes them by name.
  TargetList(const TargetList&) = delete;
  TargetList& operator=(const TargetList&) = delete;
  ~TargetList() {
    // The files are closed before they are deleted by name. This also cleans up after a list whose
    // building failed.
    records = platform::ScratchFile();
    names = platform::ScratchFile();
    index = platform::ScratchFile();
    for (const char* extension : {".rec", ".names", ".idx"}) removeAt(stem + extension);
  }

  std::int64_t sectionAt(Section section, std::int64_t position) const {
    // Position in bytes: sections lie one after the other, each with count numbers of four bytes.
    // With 10 files, position 3 of nameGrouped (section 4) lies at (4 * 10 + 3) * 4 = 172.
    return (static_cast<std::int64_t>(section) * count + position) * 4;
  }

  // What the rules keep, per group; worked out once for each set of rules.
  std::vector<Kept> keptByGroup(const Keeper& keep) const {
    if (!keep.keepsPaths()) return std::vector<Kept>(groups.size());
    // The lock is held during the count, so threads that ask for the same rules wait for one pass
    // instead of each making their own. Only the latest set of rules is remembered.
    std::lock_guard lock(keptMu_);
    std::string key = pathRulesKey(keep);
    if (key != keptFor_ || keptByGroup_.size() != groups.size()) {
      keptByGroup_ = countKept(keep);
      keptFor_ = std::move(key);
    }
    // Returned as a copy, because another thread with other rules may replace the stored counts as
    // soon as the lock is gone.
    return keptByGroup_;
  }

  std::optional<PreviewFile> file(std::uint32_t number, const Keeper& keep) const {
    // Gives nothing when the record or its path cannot be read, or when the folder number is out
    // of range; files() then leaves the row out.
    StoredFile stored;
    if (!readExact(records, static_cast<std::int64_t>(number) * sizeof stored,
                   {reinterpret_cast<char*>(&stored), sizeof stored}))
      return std::nullopt;
    PreviewFile out;
    out.Path.resize(stored.nameLen);
    if (stored.folder >= folders.size() ||
        !readExact(names, static_cast<std::int64_t>(stored.nameOff), {out.Path.data(), out.Path.size()}))
      return std::nullopt;
    out.Folder = stored.folder;
    joinBelow(out.Full, folders[stored.folder], out.Path);
    out.Size = stored.size;
    out.Mod = stored.mod;
    // Rules are matched against the full path, not the part below the folder that is shown.
    if (const KeepRule* rule = keep.keeping(out.Full)) out.KeptBy = *rule;
    return out;
  }

 private:
  // One pass over the whole list, a chunk at a time.
  std::vector<Kept> countKept(const Keeper& keep) const {
    std::vector<Kept> kept(groups.size());
    std::vector<StoredFile> chunk;
    std::vector<std::uint32_t> groupIDs;
    std::string text, full;
    for (std::int64_t first = 0; first < count; first += static_cast<std::int64_t>(chunk.size())) {
      chunk.resize(static_cast<std::size_t>(std::min<std::int64_t>(chunkRecords, count - first)));
      groupIDs.resize(chunk.size());
      if (!readArray(records, first * static_cast<std::int64_t>(sizeof(StoredFile)), chunk) ||
          !readArray(index, sectionAt(groupOf, first), groupIDs))
        break;
      // Paths lie in the order of their records without gaps, which sortByName() checked, so one
      // read fetches the whole chunk's paths. If the first begins at 1000 and the last at 1900
      // with length 50, it reads 950 bytes.
      const std::uint64_t from = chunk.front().nameOff;
      text.resize(chunk.back().nameOff + chunk.back().nameLen - from);
      if (!readExact(names, static_cast<std::int64_t>(from), {text.data(), text.size()})) break;
      for (std::size_t i = 0; i < chunk.size(); ++i) {
        const StoredFile& f = chunk[i];
        // The folder number needs no test here: building the list fails if a record names a folder
        // that does not exist. Offsets are those of the file, so the start of this chunk's text is
        // taken off.
        joinBelow(full, folders[f.folder], std::string_view(text).substr(f.nameOff - from, f.nameLen));
        if (!keep.keeping(full)) continue;
        ++kept[groupIDs[i]].files;
        kept[groupIDs[i]].bytes += f.size;
      }
    }
    return kept;
  }

  mutable std::mutex keptMu_;
  mutable std::string keptFor_;
  mutable std::vector<Kept> keptByGroup_;
};

namespace {

// Sorts what a recorder wrote into the sections of the ".idx" file and the groups. Holds
// the paths in memory meanwhile (and then four to sixteen bytes a file), never the records.
class ListBuilder {
 public:
  // The list's count, folders and three files must be in place before this. Count and names size
  // must each fit in 32 bits, as record numbers and path offsets are held in that width; finish()
  // turns larger lists away.
  ListBuilder(TargetList& list, std::int64_t namesSize) : list_(list), n_(static_cast<std::size_t>(list.count)) {
    namesSize_ = static_cast<std::size_t>(namesSize);
  }

  // The steps depend on each other: sortByName() makes the groups that all later steps use, the
  // size pass adds up their totals, and sortGroups() compares those totals and so comes last.
  // False means that a read or write failed or the records are not sound, and the list must not be
  // used.
  bool build() {
    std::vector<std::uint32_t> byName;
    if (!sortByName(byName)) return false;
    if (auto e = writeArray(list_.index, list_.sectionAt(nameFlat, 0), byName)) return false;
    // The name order comes straight from memory here; the other two orders are made from it below,
    // with their own grouped sections.
    if (!groupSection(nameGrouped, byName)) return false;
    for (auto [sort, flat, grouped] : {std::tuple{PreviewSort::size, sizeFlat, sizeGrouped},
                                       std::tuple{PreviewSort::date, dateFlat, dateGrouped}}) {
      std::vector<std::uint32_t> order;
      if (!sortByKey(sort, byName, order)) return false;
      if (auto e = writeArray(list_.index, list_.sectionAt(flat, 0), order)) return false;
      if (!groupSection(grouped, order)) return false;
    }
    if (auto e = writeArray(list_.index, list_.sectionAt(groupOf, 0), groupOf_)) return false;
    sortGroups();
    return true;
  }

 private:
  // Calls `each(number, record)` for every record, in their order.
  template <class Each>
  bool everyRecord(Each each) {
    // When a read fails, `each` has already been called for the chunks before it, so the caller
    // must throw away what it gathered.
    std::vector<StoredFile> chunk;
    for (std::size_t first = 0; first < n_; first += chunk.size()) {
      chunk.resize(std::min(chunkRecords, n_ - first));
      if (!readArray(list_.records, static_cast<std::int64_t>(first * sizeof(StoredFile)), chunk)) return false;
      for (std::size_t i = 0; i < chunk.size(); ++i) each(static_cast<std::uint32_t>(first + i), chunk[i]);
    }
    return true;
  }

  // The name order, and the groups made from it.
  bool sortByName(std::vector<std::uint32_t>& order) {
    std::string text(namesSize_, '\0');
    // One entry more than there are files: a path ends where the next begins, so no lengths need
    // be held. Paths of 5 and 3 bytes give 0, 5, 8, and the second path is the 3 bytes from 5.
    std::vector<std::uint32_t> offsets(n_ + 1);
    std::vector<std::uint16_t> folderOf(n_);
    if (!readExact(list_.names, 0, {text.data(), text.size()})) return false;
    std::uint64_t expected = 0;
    bool contiguous = true;
    if (!everyRecord([&](std::uint32_t i, const StoredFile& f) {
          // Taking lengths from the next offset works only when the paths follow each other
          // without gaps. The folder number is checked in the same pass because later code uses it
          // as an index.
          contiguous = contiguous && f.nameOff == expected && f.folder < list_.folders.size();
          offsets[i] = static_cast<std::uint32_t>(f.nameOff);
          folderOf[i] = static_cast<std::uint16_t>(f.folder);
          expected = f.nameOff + f.nameLen;
        }) ||
        !contiguous)
      return false;
    offsets[n_] = static_cast<std::uint32_t>(namesSize_);
    const auto path = [&](std::uint32_t i) {
      return std::string_view(text).substr(offsets[i], offsets[i + 1] - offsets[i]);
    };
    order.resize(n_);
    for (std::size_t i = 0; i < n_; ++i) order[i] = static_cast<std::uint32_t>(i);
    sortRuns(order, [&](std::uint32_t a, std::uint32_t b) {
      // Folders go by number, in the order they were first recorded, not by their path.
      if (folderOf[a] != folderOf[b]) return folderOf[a] < folderOf[b];
      std::string_view pa = path(a), pb = path(b);
      // The same path can be recorded twice. The record number then decides, so that there are no
      // ties, as sortRuns() requires.
      if (pa == pb) return a < b;
      return pathLess(pa, pb);
    });
    makeGroups(order, folderOf, path);
    return true;
  }

  // In name order the files of one folder of the first level follow each other; the files
  // lying directly in a target's folder make one more group of that folder.
  template <class Path>
  void makeGroups(const std::vector<std::uint32_t>& order, const std::vector<std::uint16_t>& folderOf, Path path) {
    groupOf_.resize(n_);
    // The loose files' group for each folder, or -1 while it has none. It needs its own memory
    // because loose files lie scattered between the first-level folders in name order.
    std::vector<std::int64_t> loose(list_.folders.size(), -1);
    std::int64_t current = -1;
    for (std::uint32_t i : order) {
      const std::string_view p = path(i);
      const std::size_t separator = p.find('\\');
      std::int64_t& group = separator == std::string_view::npos ? loose[folderOf[i]] : current;
      const std::string_view name = separator == std::string_view::npos ? std::string_view() : p.substr(0, separator);
      // Names are compared without letter case, as pathLess() sorts them, so files under "Cache"
      // and "cache" share one group.
      if (group < 0 || list_.groups[group].folder != folderOf[i] || !sameFold(list_.groups[group].name, name)) {
        group = static_cast<std::int64_t>(list_.groups.size());
        list_.groups.push_back({folderOf[i], std::string(name)});
      }
      groupOf_[i] = static_cast<std::uint32_t>(group);
    }
  }

  // Size or date order: the key first (largest, newest), then name order.
  bool sortByKey(PreviewSort sort, const std::vector<std::uint32_t>& byName, std::vector<std::uint32_t>& out) {
    struct Key {
      std::int64_t key;
      // Place in name order. It settles equal keys and also leads back to the record number
      // through byName, so the number itself need not be held.
      std::uint32_t rank;
    };
    std::vector<Key> keys(n_);
    {
      // The inverse of byName: the order 2, 0, 1 gives file 2 rank 0, file 0 rank 1 and file 1
      // rank 2. It lives only in this block, so its memory is free again before the sort.
      std::vector<std::uint32_t> rank(n_);
      for (std::size_t r = 0; r < n_; ++r) rank[byName[r]] = static_cast<std::uint32_t>(r);
      const bool size = sort == PreviewSort::size;
      if (!everyRecord([&](std::uint32_t i, const StoredFile& f) {
            keys[i] = {size ? f.size : f.mod, rank[i]};
            // This pass runs once for size and once for date; adding up in both would double every
            // total.
            if (!size) return;
            GroupInfo& g = list_.groups[groupOf_[i]];
            ++g.files;
            g.bytes += f.size;
            g.mod = std::max(g.mod, f.mod);
            list_.bytes += f.size;
          }))
        return false;
    }
    // Ranks are unique, so the result is fully determined even though std::sort does not keep the
    // order of equals. With the ranks above and sizes 10, 10, 5 for files 0, 1, 2, the order is 0,
    // 1, 2.
    std::sort(keys.begin(), keys.end(),
              [](const Key& a, const Key& b) { return a.key != b.key ? a.key > b.key : a.rank < b.rank; });
    out.resize(n_);
    for (std::size_t i = 0; i < n_; ++i) out[i] = byName[keys[i].rank];
    return true;
  }

  // The order with each group's files together (groups in their order), written out.
  bool groupSection(Section section, const std::vector<std::uint32_t>& order) {
    if (list_.groups.empty()) return true;
    // The group sizes are counted from groupOf_, because the first call comes before the size pass
    // has filled in the groups' file counts.
    if (!startsKnown_) {
      std::vector<std::int64_t> sizes(list_.groups.size());
      for (std::uint32_t g : groupOf_) ++sizes[g];
      std::int64_t at = 0;
      for (std::size_t g = 0; g < sizes.size(); ++g) {
        list_.groups[g].start = at;
        at += sizes[g];
      }
      startsKnown_ = true;
    }
    std::vector<std::int64_t> next(list_.groups.size());
    for (std::size_t g = 0; g < next.size(); ++g) next[g] = list_.groups[g].start;
    std::vector<std::uint32_t> grouped(n_);
    // Each group has its own write position, which moves on by one per file, so the files of a
    // group keep the order they had. With starts 0 and 2, groups 0, 1, 0 for files 0, 1, 2 and the
    // order 1, 2, 0, the result is 2, 0, 1.
    for (std::uint32_t i : order) grouped[static_cast<std::size_t>(next[groupOf_[i]]++)] = i;
    return !writeArray(list_.index, list_.sectionAt(section, 0), grouped);
  }

  void sortGroups() {
    const auto& groups = list_.groups;
    for (PreviewSort sort : {PreviewSort::size, PreviewSort::name, PreviewSort::date}) {
      auto& order = list_.groupOrders[sortIndex(sort)];
      order.resize(groups.size());
      // Group numbers are not yet in name order: a loose group is numbered where its first file
      // turns up, so the name order has to be sorted too.
      for (std::size_t g = 0; g < order.size(); ++g) order[g] = static_cast<std::uint32_t>(g);
      std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const GroupInfo &x = groups[a], &y = groups[b];
        switch (sort) {
          case PreviewSort::size:
            if (x.bytes != y.bytes) return x.bytes > y.bytes;
            break;
          case PreviewSort::date:
            if (x.mod != y.mod) return x.mod > y.mod;
            break;
          case PreviewSort::name:
            break;
        }
        // Equal sizes or dates fall back to the name order. The loose group has an empty name and
        // so comes first in its folder.
        if (x.folder != y.folder) return x.folder < y.folder;
        return pathLess(x.name, y.name);
      });
    }
  }

  TargetList& list_;
  std::size_t n_;
  std::size_t namesSize_ = 0;
  // The group of each record, by record number; written out as the last section, where countKept()
  // reads it.
  std::vector<std::uint32_t> groupOf_;
  bool startsKnown_ = false;
};

// The window of a list of `total` that a page request asks for, in reading order.
struct Window {
  std::int64_t offset = 0;
  std::int64_t count = 0;
  std::int64_t first = 0;  // the lowest position read
};

// Out-of-range requests are cut down, not refused: an offset beyond the end gives an empty window,
// and a negative offset or limit counts as 0. With a total of 100, offset 10 and limit 20, a
// forward page starts at 10. Reversed, it covers positions 70 to 89, which the caller must then
// walk from 89 down.
Window windowOf(const PageRequest& request, std::int64_t total) {
  Window w;
  w.offset = std::clamp<std::int64_t>(request.Offset, 0, total);
  w.count = std::clamp<std::int64_t>(request.Limit, 0, total - w.offset);
  w.first = request.Reverse ? total - w.offset - w.count : w.offset;
  return w;
}

}  // namespace

void to_json(json::Json& j, const PreviewTotals& t) {
  j = {{"files", t.Files}, {"bytes", t.Bytes}, {"keptFiles", t.KeptFiles}, {"keptBytes", t.KeptBytes}};
}

void to_json(json::Json& j, const PreviewFolder& f) {
  j = {{"folder", f.Folder}, {"path", f.Path}};
  // The totals' fields are merged into this object, not nested under a name of their own.
  j.update(json::Json(f.Totals));
  j["groups"] = f.Groups;
}

void to_json(json::Json& j, const PreviewSummary& s) {
  j = {{"target", s.Target}, {"scan", s.Scan}};
  j.update(json::Json(s.Totals));
  j["folders"] = json::Json::array();
  for (const PreviewFolder& f : s.Folders) j["folders"].push_back(f);
  // The cookie fields appear only when the scan reported cookies, so their absence differs from a
  // count of zero.
  if (s.SitesKept) {
    j["cookies"] = s.Cookies;
    j["cookieBytes"] = s.CookieBytes;
  }
}

void to_json(json::Json& j, const PreviewGroup& g) {
  j = {{"group", g.Group}, {"folder", g.Folder}, {"name", g.Name}};
  j.update(json::Json(g.Totals));
  j["mod"] = g.Mod;
}

void to_json(json::Json& j, const PreviewFile& f) {
  j = {{"path", f.Path}, {"full", f.Full}, {"folder", f.Folder}, {"size", f.Size}, {"mod", f.Mod},
       {"kept", f.KeptBy.has_value()}};
  // Left out for a file that no rule keeps.
  if (f.KeptBy) j["keptBy"] = *f.KeptBy;
}

void to_json(json::Json& j, const PreviewPage<PreviewGroup>& page) { pageToJson(j, page); }

BinPage recycleBinPage(std::vector<platform::RecycledItem> items, const platform::RecycleBinInfo& bin,
                       const PageRequest& request) {
  BinPage page;
  page.Total = static_cast<std::int64_t>(items.size());
  // These two come from the bin's own figures, while the total above counts the items that were
  // passed in and paged; the two sources are not compared.
  page.Files = bin.items;
  page.Bytes = bin.size;
  const auto byName = [](const platform::RecycledItem& a, const platform::RecycledItem& b) {
    const std::string x = platform::lowerCase(a.name), y = platform::lowerCase(b.name);
    // Names are compared in lower case; items of the same name are ordered by where they came
    // from.
    return x != y ? x < y : a.from < b.from;
  };
  std::sort(items.begin(), items.end(), [&](const platform::RecycledItem& a, const platform::RecycledItem& b) {
    if (request.Sort == PreviewSort::size && a.size != b.size) return a.size > b.size;
    if (request.Sort == PreviewSort::date && a.deletedMs != b.deletedMs) return a.deletedMs > b.deletedMs;
    return byName(a, b);
  });
  if (request.Reverse) std::reverse(items.begin(), items.end());
  // The items are already turned round, so the window is asked for as a forward one; passing
  // Reverse on would apply it twice.
  const Window w = windowOf({request.Sort, false, request.Offset, request.Limit, std::nullopt}, page.Total);
  page.Offset = w.offset;
  page.Rows.assign(std::make_move_iterator(items.begin() + w.first),
                   std::make_move_iterator(items.begin() + w.first + w.count));
  return page;
}

void to_json(json::Json& j, const BinPage& page) {
  j = {{"total", page.Total}, {"offset", page.Offset}, {"files", page.Files}, {"bytes", page.Bytes},
       {"rows", json::Json::array()}};
  // A negative size and a deletion time of 0 are written as null.
  for (const auto& item : page.Rows)
    j["rows"].push_back({{"name", item.name},
                         {"from", item.from},
                         {"size", item.size >= 0 ? json::Json(item.size) : json::Json()},
                         {"deleted", item.deletedMs != 0 ? json::Json(item.deletedMs) : json::Json()}});
}
void to_json(json::Json& j, const PreviewPage<PreviewFile>& page) { pageToJson(j, page); }

TargetRecorder::TargetRecorder(std::string target, std::string stem)
    : target_(std::move(target)), stem_(std::move(stem)) {
  auto records = platform::createScratchFile(stem_ + ".rec");
  auto names = platform::createScratchFile(stem_ + ".names");
  // Both files or neither: if one cannot be made, the other is closed and removed. The recorder
  // can still be called, but add() drops what it gets and finish() publishes no list.
  if (!records.ok() || !names.ok()) {
    failed_ = true;
    records = {};
    names = {};
    removeAt(stem_ + ".rec");
    removeAt(stem_ + ".names");
    return;
  }
  recordsFile_ = std::move(records.value());
  namesFile_ = std::move(names.value());
}

TargetRecorder::~TargetRecorder() {
  // Its files are the list's once finished; otherwise they go.
  if (!recordsFile_.valid() && !namesFile_.valid()) return;
  // Closed first, then removed by name, as in the list's destructor.
  recordsFile_ = platform::ScratchFile();
  namesFile_ = platform::ScratchFile();
  removeAt(stem_ + ".rec");
  removeAt(stem_ + ".names");
}

std::uint32_t TargetRecorder::folder(const std::string& path) {
  std::lock_guard lock(filesMu_);
  // Paths that differ only in letter case get one number, and the spelling seen first is the one
  // shown later.
  auto [at, added] = folderIndex_.try_emplace(platform::lowerCase(path), static_cast<std::uint32_t>(folders_.size()));
  if (added) folders_.push_back(path);
  if (folders_.size() > maxFolders) failed_ = true;
  return at->second;
}

void TargetRecorder::add(std::uint32_t folder, std::string_view below, std::string_view name, std::int64_t size,
                         std::int64_t modMs) {
  // Only a shortcut, which is why the relaxed read is enough: a thread that misses a fresh failure
  // buffers a little more, and flush() looks again under the lock.
  if (failed_.load(std::memory_order_relaxed)) return;
  // Spreading threads over shards keeps them from waiting for each other at every file. Two
  // threads may still hash to the same shard, so it has its own mutex.
  Shard& shard = shards_[std::hash<std::thread::id>{}(std::this_thread::get_id()) % shards_.size()];
  std::lock_guard lock(shard.mu);
  // The length is filled in once the path has been appended. If the shard already holds 100 bytes
  // of names, "sub" and "a.txt" give offset 100 and length 9.
  StoredFile f{size, modMs, shard.names.size(), 0, folder};
  if (!below.empty()) shard.names.append(below).append(1, '\\');
  shard.names.append(name);
  f.nameLen = static_cast<std::uint32_t>(shard.names.size() - f.nameOff);
  shard.records.append(reinterpret_cast<const char*>(&f), sizeof f);
  if (shard.records.size() >= flushAt) flush(shard);
}

void TargetRecorder::cookies(std::int64_t count, std::int64_t bytes) {
  std::lock_guard lock(filesMu_);
  // Added up, so a target whose cookies are reported in several calls gets their sum.
  cookies_ += count;
  cookieBytes_ += bytes;
  sitesKept_ = true;
}

void TargetRecorder::flush(Shard& shard) {
  // The caller holds the shard's mutex, so the order is always shard first, then filesMu_; taking
  // them the other way round could deadlock. Names and records are appended under one hold of this
  // lock, which keeps both files in the same order and the paths without gaps.
  std::lock_guard lock(filesMu_);
  if (!failed_ && !shard.records.empty()) {
    for (std::size_t at = 0; at < shard.records.size(); at += sizeof(StoredFile)) {
      StoredFile f;
      std::memcpy(&f, shard.records.data() + at, sizeof f);
      // Moves the offset from the shard's buffer to the file: 100 becomes 5100 when 5000 bytes of
      // names are already written. The record is copied out and back because the buffer is plain
      // bytes.
      f.nameOff += static_cast<std::uint64_t>(namesSize_);
      std::memcpy(shard.records.data() + at, &f, sizeof f);
    }
    if (platform::writeScratchAt(namesFile_, namesSize_, shard.names) ||
        platform::writeScratchAt(recordsFile_, count_ * static_cast<std::int64_t>(sizeof(StoredFile)), shard.records))
      failed_ = true;
    namesSize_ += static_cast<std::int64_t>(shard.names.size());
    count_ += static_cast<std::int64_t>(shard.records.size() / sizeof(StoredFile));
  }
  // Emptied after a failure too, so that a failed recorder does not go on holding memory.
  shard.records.clear();
  shard.names.clear();
}

PreviewStore::PreviewStore(std::string folder, std::string id, platform::FileLock lock)
    : folder_(std::move(folder)), id_(std::move(id)), lock_(std::move(lock)) {}

platform::Result<std::shared_ptr<PreviewStore>> PreviewStore::create(const std::string& dataFolder,
                                                                    const std::string& id) {
  using Out = std::shared_ptr<PreviewStore>;
  const std::string base = platform::joinPath(dataFolder, "preview");
  if (auto e = platform::makePrivateDir(base)) return platform::fail<Out>(e);
  // Runs before this store's own lock and folder exist, so it deals only with those of others.
  removeAbandoned(base);
  // The lock first: a store is never seen without it.
  auto lock = platform::tryLockFile(platform::joinPath(base, id + ".lock"));
  if (!lock.ok()) return platform::fail<Out>(lock.error);
  const std::string folder = platform::joinPath(base, id);
  if (auto e = platform::makePrivateDir(folder)) return platform::fail<Out>(e);
  return Out(new PreviewStore(folder, id, std::move(lock.value())));
}

PreviewStore::~PreviewStore() {
  {
    // The lists go first, so that files no reader holds are closed and removed before the folder.
    // The lock goes last: while it is held, another process's removeAbandoned() leaves this store
    // alone.
    std::lock_guard lock(mu_);
    lists_.clear();
  }
  removeFolder(folder_);
  lock_ = platform::FileLock();
  removeAt(folder_ + ".lock");
}

std::unique_ptr<TargetRecorder> PreviewStore::record(const Target& target) {
  // The counter gives every recording its own file names, so a new scan of a target can write
  // while the list of the last one is still being read.
  const std::string stem = target.ID + "-" + std::to_string(recorders_.fetch_add(1));
  return std::make_unique<TargetRecorder>(target.ID, platform::joinPath(folder_, stem));
}

void PreviewStore::finish(std::unique_ptr<TargetRecorder> recorder) {
  TargetRecorder& r = *recorder;
  // Writes out what is left below the flush limit. All calls to add() must be over by now, as
  // anything added later would not reach the list.
  for (auto& shard : r.shards_) {
    std::lock_guard lock(shard.mu);
    r.flush(shard);
  }
  // A return here or before the files are moved below leaves them with the recorder, whose
  // destructor removes them. The target's earlier list, if there is one, then stays in place.
  if (r.failed_ || r.namesSize_ > std::numeric_limits<std::uint32_t>::max() ||
      r.count_ > std::numeric_limits<std::uint32_t>::max())
    return;
  auto index = platform::createScratchFile(r.stem_ + ".idx");
  if (!index.ok()) return;
  auto list = std::make_shared<TargetList>();
  list->target = r.target_;
  list->scan = id_;
  list->stem = r.stem_;
  list->records = std::move(r.recordsFile_);
  list->names = std::move(r.namesFile_);
  list->index = std::move(index.value());
  list->count = r.count_;
  list->folders = std::move(r.folders_);
  list->cookies = r.cookies_;
  list->cookieBytes = r.cookieBytes_;
  list->sitesKept = r.sitesKept_;
  // Built before the store's mutex is taken, so readers are not held up by the sorting.
  if (!ListBuilder(*list, r.namesSize_).build()) return;  // the list removes its files
  std::lock_guard lock(mu_);
  // The new list replaces the old one of the same target. A reader that still holds the old one
  // can finish with it.
  std::erase_if(lists_, [&](const auto& l) { return l.first == list->target; });
  lists_.emplace_back(list->target, std::move(list));
}

void PreviewStore::drop(const std::string& target) {
  std::lock_guard lock(mu_);
  // Only the store's hold on the list ends here; its files go when the last reader is done.
  std::erase_if(lists_, [&](const auto& l) { return l.first == target; });
}

// The caller shares ownership, so it can read the list's files without holding the store's mutex,
// even if the list is dropped or replaced meanwhile.
std::shared_ptr<const TargetList> PreviewStore::find(const std::string& target) const {
  std::lock_guard lock(mu_);
  for (const auto& [id, list] : lists_)
    if (id == target) return list;
  return nullptr;
}

std::vector<std::string> PreviewStore::targets() const {
  std::lock_guard lock(mu_);
  std::vector<std::string> out;
  for (const auto& [id, list] : lists_) out.push_back(id);
  return out;
}

std::optional<PreviewSummary> PreviewStore::summary(const std::string& target, const Keeper& keep) const {
  auto list = find(target);
  if (!list) return std::nullopt;
  PreviewSummary out;
  out.Target = list->target;
  out.Scan = list->scan;
  out.Cookies = list->cookies;
  out.CookieBytes = list->cookieBytes;
  out.SitesKept = list->sitesKept;
  // Every folder is listed by its number, also one in which nothing was found, so that a group's
  // folder number can be used as an index below.
  for (std::size_t f = 0; f < list->folders.size(); ++f)
    out.Folders.push_back({static_cast<std::uint32_t>(f), list->folders[f], {}, 0});
  const std::vector<Kept> kept = list->keptByGroup(keep);
  for (std::size_t g = 0; g < list->groups.size(); ++g) {
    const GroupInfo& group = list->groups[g];
    PreviewFolder& folder = out.Folders[group.folder];
    addTotals(folder.Totals, totalsOf(group.files, group.bytes, kept[g]));
    ++folder.Groups;
  }
  for (const PreviewFolder& folder : out.Folders) addTotals(out.Totals, folder.Totals);
  return out;
}

std::optional<PreviewPage<PreviewGroup>> PreviewStore::groups(const std::string& target, const PageRequest& request,
                                                              const Keeper& keep) const {
  auto list = find(target);
  if (!list) return std::nullopt;
  const auto& order = list->groupOrders[sortIndex(request.Sort)];
  const Window w = windowOf(request, static_cast<std::int64_t>(order.size()));
  const std::vector<Kept> kept = list->keptByGroup(keep);
  PreviewPage<PreviewGroup> page{static_cast<std::int64_t>(order.size()), w.offset, {}};
  for (std::int64_t i = 0; i < w.count; ++i) {
    // With the reversed window of 70 to 89 from windowOf(), the first row is 70 + 20 - 1 - 0 = 89
    // and the last is 70.
    const std::int64_t at = request.Reverse ? w.first + w.count - 1 - i : w.first + i;
    const std::uint32_t g = order[static_cast<std::size_t>(at)];
    const GroupInfo& group = list->groups[g];
    // The group's own number goes along with the row; a request to files() names the group by it.
    page.Rows.push_back({g, group.folder, group.name, totalsOf(group.files, group.bytes, kept[g]), group.mod});
  }
  return page;
}

std::optional<PreviewPage<PreviewFile>> PreviewStore::files(const std::string& target, const PageRequest& request,
                                                            const Keeper& keep) const {
  auto list = find(target);
  if (!list) return std::nullopt;
  const int sort = sortIndex(request.Sort);
  std::int64_t base = 0, total = list->count;
  Section section = static_cast<Section>(sizeFlat + sort);
  if (request.Group) {
    // An unknown group number gives an empty page with a total of 0, while an unknown target gives
    // no page at all.
    if (*request.Group >= list->groups.size()) return PreviewPage<PreviewFile>{};
    const GroupInfo& group = list->groups[*request.Group];
    // The window is worked out within the group and then moved to where the group begins. For a
    // group of 12 files starting at 40, a reversed first page of 5 has its window at 7 and reads
    // positions 47 to 51.
    base = group.start;
    total = group.files;
    section = static_cast<Section>(sizeGrouped + sort);
  }
  const Window w = windowOf(request, total);
  PreviewPage<PreviewFile> page{total, w.offset, {}};
  std::vector<std::uint32_t> numbers(static_cast<std::size_t>(w.count));
  // If the index cannot be read, the page still tells the total and offset but has no rows.
  if (!readArray(list->index, list->sectionAt(section, base + w.first), numbers)) return page;
  // The numbers are read from disk in ascending position, so a reversed page is turned round here.
  if (request.Reverse) std::reverse(numbers.begin(), numbers.end());
  for (std::uint32_t number : numbers)
    if (auto file = list->file(number, keep)) page.Rows.push_back(std::move(*file));
  return page;
}

}  // namespace cleaner
