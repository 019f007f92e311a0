/*
 * Keeps the latest map of a folder tree and writes maps as JSON, cut down to what is large enough
 * to be seen. For the writing, shownBytes sets the least size from the total, choose marks folders
 * and files from the largest down, and writeTree walks the tree and writes what is marked. The
 * kept map is shared by pointer under a lock, so a reader can go on using one that has since been
 * replaced.
 */
#include "disk/map.h"

#include <mutex>
#include <queue>

#include "json/json.h"

namespace disk {
namespace {

constexpr std::int64_t mapPixels = 1920 * 1080;
constexpr std::int64_t leastPixels = 3 * 3;
// Counts folders and files together, without the root, which is marked before the counting starts.
constexpr std::size_t mostShown = 100'000;
constexpr std::uint32_t deepest = 256;

std::mutex mapLock;
std::shared_ptr<const DiskMap> kept;

std::string text(std::string_view s) { return json::encodeJSON(json::Json(std::string(s))); }

// A folder or a file that may be shown, largest first; of equal sizes, the one numbered first.
struct Candidate {
  std::int64_t bytes;
  std::uint32_t index;
  std::uint32_t depth;
  bool file;

  // The queue hands out its greatest element, so "less" means shown later. At equal sizes a folder
  // comes before a file, whatever their numbers, as the two are numbered separately.
  bool operator<(const Candidate& o) const {
    if (bytes != o.bytes) return bytes < o.bytes;
    if (file != o.file) return file;
    return index > o.index;
  }
};

struct Shown {
  std::vector<char> folders, files;
};

// The largest first, each only after its folder, until the count is reached.
Shown choose(const FolderTree& tree, std::int64_t least) {
  const auto& nodes = tree.nodes();
  Shown shown{std::vector<char>(nodes.size(), 0), std::vector<char>(tree.files().size(), 0)};
  std::priority_queue<Candidate> next;
  auto offerInside = [&](std::uint32_t folder, std::uint32_t depth) {
    // The root's contents have depth 1, so a folder at depth 256 can be shown but nothing inside
    // it.
    if (depth > deepest) return;
    const FolderTree::Node& n = nodes[folder];
    // Stops at the first child below the least size, which relies on child folders being stored
    // largest first. The files are tested one by one and may be in any order.
    for (std::uint32_t c = n.firstChild; c < n.firstChild + n.children && nodes[c].bytes >= least; ++c)
      next.push({nodes[c].bytes, c, depth, false});
    for (std::uint32_t f = n.firstFile; f < n.firstFile + n.keptFiles; ++f)
      if (tree.files()[f].size >= least) next.push({tree.files()[f].size, f, depth, true});
  };
  shown.folders[0] = 1;
  offerInside(0, 1);
  for (std::size_t count = 0; count < mostShown && !next.empty(); ++count) {
    const Candidate c = next.top();
    next.pop();
    (c.file ? shown.files : shown.folders)[c.index] = 1;
    if (!c.file) offerInside(c.index, c.depth + 1);
  }
  return shown;
}

// A folder becomes [name,bytes,files,mainType,...] with its shown folders and then its shown files
// inside; a file is [name,size,type]. The stack is explicit, so depth costs no recursion.
void writeTree(const FolderTree& tree, const Shown& shown, const std::function<void(std::string_view)>& write) {
  const auto& nodes = tree.nodes();
  auto head = [&](std::uint32_t i) {
    const FolderTree::Node& n = nodes[i];
    write("[" + text(tree.name(n)) + "," + std::to_string(n.bytes) + "," + std::to_string(n.files) + "," +
          std::to_string(n.mainType));
  };
  struct Frame {
    std::uint32_t node, nextChild;
  };
  std::vector<Frame> stack{{0, 0}};
  head(0);
  while (!stack.empty()) {
    const std::uint32_t i = stack.back().node;
    const FolderTree::Node& n = nodes[i];
    std::uint32_t& c = stack.back().nextChild;
    while (c < n.children && !shown.folders[n.firstChild + c]) ++c;
    if (c < n.children) {
      // Advanced before the push below, which may move the stack's storage and leave `c` dangling.
      const std::uint32_t child = n.firstChild + c++;
      write(",");
      head(child);
      stack.push_back({child, 0});
      continue;
    }
    for (std::uint32_t f = n.firstFile; f < n.firstFile + n.keptFiles; ++f) {
      if (!shown.files[f]) continue;
      const FolderTree::File& file = tree.files()[f];
      write(",[" + text(file.name) + "," + std::to_string(file.size) + "," + std::to_string(file.type) + "]");
    }
    write("]");
    stack.pop_back();
  }
}

}  // namespace

std::int64_t shownBytes(std::int64_t total) {
  // 2,073,600 pixels at 9 each give 230,400 shares. A total of 1,000,000 bytes makes 4 with a
  // remainder, rounded up to 5; a total of 0 still gives 1.
  const std::int64_t share = mapPixels / leastPixels;
  return std::max<std::int64_t>(1, total / share + (total % share != 0));
}

void writeMapJSON(const DiskMap& map, const std::function<void(std::string_view)>& write) {
  write("{\"byType\":[");
  for (std::size_t t = 0; t < map.ByType.size(); ++t) {
    if (t) write(",");
    write(json::encodeJSON(json::nullIfEmpty(map.ByType[t])));
  }
  write("],\"root\":" + text(map.Root) + ",\"total\":" + std::to_string(map.Total) + ",\"tree\":");
  writeTree(map.Tree, choose(map.Tree, shownBytes(map.Total)), write);
  json::Json names = json::Json::array();
  for (std::string_view t : typeNames) names.push_back(std::string(t));
  write(",\"types\":" + json::encodeJSON(names) + "}");
}

void keepMap(DiskMap map) {
  // Built before the lock is taken, so readers do not wait for it.
  auto fresh = std::make_shared<const DiskMap>(std::move(map));
  std::lock_guard lock(mapLock);
  kept = std::move(fresh);
}

void forgetMap() {
  // Declared before the lock and so destroyed after it: if this was the last holder, the map is
  // freed with the lock already released.
  std::shared_ptr<const DiskMap> old;
  std::lock_guard lock(mapLock);
  old.swap(kept);
}

std::shared_ptr<const DiskMap> lastMap() {
  std::lock_guard lock(mapLock);
  return kept;
}

}  // namespace disk
