#include "disk/tree.h"

#include <algorithm>
#include <utility>

namespace disk {
namespace {

bool smaller(const KeptFile& a, const KeptFile& b) { return a.size > b.size; }  // for a min-heap

}  // namespace

void KeptFiles::add(KeptFile file) {
  heap_.push_back(std::move(file));
  std::push_heap(heap_.begin(), heap_.end(), smaller);
  if (heap_.size() <= keep_) return;
  floor_ = heap_.front().size;
  while (!heap_.empty() && heap_.front().size == floor_) {
    std::pop_heap(heap_.begin(), heap_.end(), smaller);
    heap_.pop_back();
  }
}

// Each part holds its files larger than its floor, at most `keep`. Over all of them, the
// files larger than the (keep + 1)-th largest are what one part would hold, unless a part
// let go of some of those: then its floor is the cut.
std::vector<KeptFiles::Chosen> KeptFiles::choose(std::vector<KeptFiles>&& parts, std::size_t keep) {
  std::vector<Chosen> all;
  std::int64_t cut = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    cut = std::max(cut, parts[i].floor_);
    for (KeptFile& f : parts[i].heap_) all.push_back({i, std::move(f)});
    parts[i].heap_.clear();
  }
  if (all.size() > keep) {
    std::nth_element(all.begin(), all.begin() + static_cast<std::ptrdiff_t>(keep), all.end(),
                     [](const Chosen& a, const Chosen& b) { return a.file.size > b.file.size; });
    cut = std::max(cut, all[keep].file.size);
  }
  std::erase_if(all, [cut](const Chosen& c) { return c.file.size <= cut; });
  return all;
}

std::uint32_t FolderNotes::add(FolderRef parent, std::string_view name) {
  Record r;
  r.parent = parent;
  r.nameAt = static_cast<std::uint32_t>(names_.size());
  r.nameSize = static_cast<std::uint32_t>(name.size());
  names_.append(name);
  records_.push_back(r);
  return static_cast<std::uint32_t>(records_.size() - 1);
}

void FolderNotes::setOwn(std::uint32_t record, std::int64_t bytes, std::int64_t files, int mainType) {
  Record& r = records_[record];
  r.bytes = bytes;
  r.files = files;
  r.mainType = static_cast<std::int8_t>(mainType);
}

FolderTree::FolderTree(std::string rootName, std::vector<FolderNotes>&& notes, std::int64_t minFileBytes) {
  // Every record by one number: the walkers' records one after the other.
  std::vector<std::uint32_t> offset(notes.size() + 1, 0);
  for (std::size_t w = 0; w < notes.size(); ++w)
    offset[w + 1] = offset[w] + static_cast<std::uint32_t>(notes[w].records_.size());
  const std::uint32_t count = offset.back();
  names_ = std::move(rootName);
  if (count == 0) {
    nodes_.push_back(Node{});
    nodes_[0].nameSize = static_cast<std::uint32_t>(names_.size());
    return;
  }
  struct Seen {
    const FolderNotes::Record* record;
    std::string_view name;
    std::uint32_t parent;
    std::int64_t bytes, files;
  };
  std::vector<Seen> seen(count);
  std::vector<std::uint32_t> childCount(count + 1, 0);
  for (std::size_t w = 0; w < notes.size(); ++w) {
    for (std::size_t i = 0; i < notes[w].records_.size(); ++i) {
      const FolderNotes::Record& r = notes[w].records_[i];
      const std::uint32_t g = offset[w] + static_cast<std::uint32_t>(i);
      const std::uint32_t parent = r.parent.walker < notes.size() ? offset[r.parent.walker] + r.parent.index : g;
      seen[g] = {&r, std::string_view(notes[w].names_).substr(r.nameAt, r.nameSize), parent, r.bytes, r.files};
      if (parent != g) childCount[parent] += 1;
    }
  }
  // The children of each record side by side (counting sort by parent).
  std::vector<std::uint32_t> start(count + 1, 0);
  for (std::uint32_t g = 0; g < count; ++g) start[g + 1] = start[g] + childCount[g];
  std::vector<std::uint32_t> kids(start.back());
  std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
  for (std::uint32_t g = 0; g < count; ++g)
    if (seen[g].parent != g) kids[fill[seen[g].parent]++] = g;

  // Sizes from the leaves up: in an order with parents before their children, summed backwards.
  std::vector<std::uint32_t> order;
  order.reserve(count);
  order.push_back(0);
  for (std::size_t k = 0; k < order.size(); ++k)
    for (std::uint32_t c = start[order[k]]; c < start[order[k] + 1]; ++c) order.push_back(kids[c]);
  for (std::size_t k = order.size(); k-- > 1;) {
    Seen& s = seen[order[k]];
    seen[s.parent].bytes += s.bytes;
    seen[s.parent].files += s.files;
  }
  for (std::uint32_t g = 0; g < count; ++g)
    std::sort(kids.begin() + start[g], kids.begin() + start[g + 1], [&](std::uint32_t a, std::uint32_t b) {
      return seen[a].bytes != seen[b].bytes ? seen[a].bytes > seen[b].bytes : seen[a].name < seen[b].name;
    });

  // Breadth first over the sorted children: the tree's own numbering.
  std::vector<std::uint32_t> number(count, 0);
  nodes_.reserve(order.size());
  std::vector<std::uint32_t> queue{0};
  queue.reserve(order.size());
  for (std::size_t k = 0; k < queue.size(); ++k) {
    const std::uint32_t g = queue[k];
    number[g] = static_cast<std::uint32_t>(k);
    const Seen& s = seen[g];
    Node n;
    n.parent = k == 0 ? 0 : number[s.parent];
    n.firstChild = static_cast<std::uint32_t>(queue.size());
    n.children = start[g + 1] - start[g];
    if (k == 0) {
      n.nameSize = static_cast<std::uint32_t>(names_.size());
    } else {
      n.nameAt = static_cast<std::uint32_t>(names_.size());
      n.nameSize = static_cast<std::uint32_t>(s.name.size());
      names_.append(s.name);
    }
    n.bytes = s.bytes;
    n.files = s.files;
    n.ownBytes = s.record->bytes;
    n.ownFiles = s.record->files;
    n.mainType = s.record->mainType;
    nodes_.push_back(n);
    queue.insert(queue.end(), kids.begin() + start[g], kids.begin() + start[g + 1]);
  }

  std::vector<KeptFiles> parts;
  parts.reserve(notes.size());
  for (FolderNotes& n : notes) parts.push_back(std::move(n.files));
  std::vector<KeptFiles::Chosen> chosen = KeptFiles::choose(std::move(parts));
  std::erase_if(chosen, [&](const KeptFiles::Chosen& c) { return c.file.size < minFileBytes; });
  for (KeptFiles::Chosen& c : chosen) c.file.folder = number[offset[c.from] + c.file.folder];
  std::sort(chosen.begin(), chosen.end(), [](const KeptFiles::Chosen& a, const KeptFiles::Chosen& b) {
    if (a.file.folder != b.file.folder) return a.file.folder < b.file.folder;
    return a.file.size != b.file.size ? a.file.size > b.file.size : a.file.name < b.file.name;
  });
  files_.reserve(chosen.size());
  for (KeptFiles::Chosen& c : chosen) {
    Node& n = nodes_[c.file.folder];
    if (n.keptFiles == 0) n.firstFile = static_cast<std::uint32_t>(files_.size());
    n.keptFiles += 1;
    files_.push_back({c.file.size, c.file.type, std::move(c.file.name)});
  }
}

}  // namespace disk
