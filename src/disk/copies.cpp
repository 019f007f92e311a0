#include "disk/copies.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <unordered_set>

#include "disk/recyclable.h"
#include "files/pool.h"
#include "platform/recycle_bin.h"

namespace disk {
namespace {

constexpr const char* changed = "It has changed since the search.";
constexpr const char* gone = "It's no longer there.";
constexpr const char* already = "It's already in the Recycle Bin.";
constexpr const char* noOtherCopy = "No other copy of it is left as the search found it.";
constexpr const char* cannotMove = "Couldn't move it to the Recycle Bin (it may be open in another app).";

enum class Status : std::uint8_t { there, moving, recycled };

struct CopyState {
  std::uint32_t group = 0;
  bool isProtected = false;
  Status status = Status::there;  // under the lock
};

// One search's copies. All but the copies' status stays as made.
struct CopySet {
  Duplicates found;
  std::vector<std::size_t> groupStart;  // the index in `copies` of each group's first copy
  std::vector<CopyState> copies;        // each group's copies in turn
  std::vector<std::size_t> byPath;      // indices of `copies` in path order

  const DuplicateFile& file(std::size_t i) const {
    const std::uint32_t g = copies[i].group;
    return found.Groups[g].Files[i - groupStart[g]];
  }
  std::size_t groupEnd(std::uint32_t g) const { return g + 1 < groupStart.size() ? groupStart[g + 1] : copies.size(); }
  std::optional<std::size_t> find(const std::string& path) const {
    auto it = std::lower_bound(byPath.begin(), byPath.end(), path,
                               [&](std::size_t i, const std::string& p) { return file(i).Path < p; });
    if (it == byPath.end() || file(*it).Path != path) return std::nullopt;
    return *it;
  }
  Listed listed(std::size_t i) const {
    return {found.root, *found.rootId, found.Groups[copies[i].group].Size, file(i).Mod, file(i).id};
  }
};

std::mutex copiesLock;
std::shared_ptr<CopySet> current;

// The copies of one group that a request asks for, and those that it leaves.
struct Asked {
  std::uint32_t group;
  std::vector<std::size_t> asked;
  std::vector<std::size_t> staying;
};

// Why the copy cannot go, or "" once it has gone.
std::string recycleOne(const CopySet& set, std::size_t i, const Protection& p) {
  const std::string& path = set.file(i).Path;
  if (set.copies[i].isProtected) return wontRemove;
  auto held = reopenListed(path, set.listed(i));
  if (!held.ok()) {
    if (held.error.code == platform::Errc::denied) return changed;
    return held.error.code == platform::Errc::notFound ? gone : cannotMove;
  }
  if (isProtected(path, held.value().file, p)) return wontRemove;
  if (auto e = platform::recycleFile(held.value())) return e.code == platform::Errc::denied ? changed : e.text;
  return "";
}

// A few calls into the file system per copy, and a search finds copies by the hundred
// thousand: on as many threads as the search had.
void markProtected(CopySet& set, const Protection& p) {
  constexpr std::size_t chunk = 256;
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i < set.copies.size(); i += chunk) starts.push_back(i);
  files::runPool(std::move(starts), files::poolSize(0, "VANTLE_DUP_THREADS"), [&](unsigned, std::size_t start, auto&) {
    for (std::size_t i = start; i < std::min(start + chunk, set.copies.size()); ++i)
      set.copies[i].isProtected = isProtected(set.file(i).Path, p);
  });
}

// The last copies are let go outside the lock: there may be a great many.
void replaceCurrent(std::shared_ptr<CopySet> set) {
  {
    std::lock_guard lock(copiesLock);
    std::swap(current, set);
  }
}

bool stillThere(const CopySet& set, std::size_t i) { return reopenListed(set.file(i).Path, set.listed(i)).ok(); }

}  // namespace

void to_json(json::Json& j, const RefusedCopy& r) { j = {{"path", r.Path}, {"error", r.Error}}; }

void replaceCopies(Duplicates found, const Protection& p) {
  auto set = std::make_shared<CopySet>();
  if (found.rootId) {
    set->found = std::move(found);
    const auto& groups = set->found.Groups;
    for (std::uint32_t g = 0; g < groups.size(); ++g) {
      set->groupStart.push_back(set->copies.size());
      for (std::size_t f = 0; f < groups[g].Files.size(); ++f) set->copies.push_back({g, false, Status::there});
    }
    markProtected(*set, p);
    set->byPath.resize(set->copies.size());
    std::iota(set->byPath.begin(), set->byPath.end(), std::size_t{0});
    std::sort(set->byPath.begin(), set->byPath.end(),
              [&](std::size_t a, std::size_t b) { return set->file(a).Path < set->file(b).Path; });
  }
  replaceCurrent(std::move(set));
}

void forgetCopies() { replaceCurrent(nullptr); }

std::vector<std::string> protectedCopies() {
  std::lock_guard lock(copiesLock);
  std::vector<std::string> out;
  if (current)
    for (std::size_t i = 0; i < current->copies.size(); ++i)
      if (current->copies[i].isProtected) out.push_back(current->file(i).Path);
  return out;
}

RecycledCopies recycleCopies(const std::vector<std::string>& paths, const Protection& p) {
  RecycledCopies out;
  std::shared_ptr<CopySet> set;
  std::vector<Asked> groups;  // in the order they were first asked for
  {
    std::lock_guard lock(copiesLock);
    set = current;
    std::unordered_set<std::size_t> asked;
    std::map<std::uint32_t, std::size_t> groupAt;
    for (const std::string& path : paths) {
      auto i = set ? set->find(path) : std::nullopt;
      if (!i) return {RecycledCopies::Refusal::unknown, {}, {}};
      if (!asked.insert(*i).second) continue;
      const std::uint32_t g = set->copies[*i].group;
      auto [at, added] = groupAt.try_emplace(g, groups.size());
      if (added) groups.push_back({g, {}, {}});
      groups[at->second].asked.push_back(*i);
    }
    for (Asked& a : groups) {
      for (std::size_t i = set->groupStart[a.group]; i < set->groupEnd(a.group); ++i)
        if (set->copies[i].status == Status::there && !asked.contains(i)) a.staying.push_back(i);
      if (a.staying.empty()) return {RecycledCopies::Refusal::lastCopy, {}, {}};
    }
    // Taken for this request, so that no other one counts them as staying meanwhile.
    for (Asked& a : groups) {
      std::erase_if(a.asked, [&](std::size_t i) {
        if (set->copies[i].status == Status::there) return false;
        out.Refused.push_back({set->file(i).Path, already});
        return true;
      });
      for (std::size_t i : a.asked) set->copies[i].status = Status::moving;
    }
  }
  for (const Asked& a : groups) {
    const bool kept = std::ranges::any_of(a.staying, [&](std::size_t i) { return stillThere(*set, i); });
    for (std::size_t i : a.asked) {
      std::string why = kept ? recycleOne(*set, i, p) : noOtherCopy;
      {
        std::lock_guard lock(copiesLock);
        set->copies[i].status = why.empty() ? Status::recycled : Status::there;
      }
      if (why.empty()) out.Recycled.push_back(set->file(i).Path);
      else out.Refused.push_back({set->file(i).Path, std::move(why)});
    }
  }
  return out;
}

}  // namespace disk
