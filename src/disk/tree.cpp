#include "disk/tree.h"

#include <algorithm>
#include <utility>

namespace disk {
namespace {

bool smaller(const KeptFile& a, const KeptFile& b) { return a.size > b.size; }  // for a min-heap

}  // namespace

// A file as large as one let go goes too, in the end: the floor is the cut. Once full,
// the smaller of the file and the smallest held goes, so the heap never grows past `keep`.
void KeptFiles::add(KeptFile file) {
  if (heap_.size() < keep_) {
    heap_.push_back(std::move(file));
    std::push_heap(heap_.begin(), heap_.end(), smaller);
    return;
  }
  if (heap_.empty() || file.size <= heap_.front().size) {
    floor_ = file.size;
    return;
  }
  floor_ = heap_.front().size;
  std::pop_heap(heap_.begin(), heap_.end(), smaller);
  heap_.back() = std::move(file);
  std::push_heap(heap_.begin(), heap_.end(), smaller);
}

// Each part holds, at most `keep`, the files larger than its floor that it was offered
// (and maybe some as large as the floor). Over all of them, the files larger than the
// (keep + 1)-th largest are what one part would hold, unless a part let go of some of
// those: then its floor is the cut.
std::vector<KeptFiles::Chosen> KeptFiles::choose(std::vector<KeptFiles>&& parts, std::size_t keep) {
  std::vector<Chosen> all;
  std::size_t held = 0;
  for (const KeptFiles& part : parts) held += part.heap_.size();
  all.reserve(held);
  std::int64_t cut = 0;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    cut = std::max(cut, parts[i].floor_);
    for (KeptFile& f : parts[i].heap_) all.push_back({i, std::move(f)});
    parts[i].heap_ = {};  // its memory goes as soon as it is read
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
  r.files = static_cast<std::uint32_t>(files);
  r.mainType = static_cast<std::int8_t>(mainType);
}

FolderTree::FolderTree(std::string rootName, std::vector<FolderNotes>&& notes, std::int64_t minFileBytes) {
  // Every record numbered in one list, its parent by its number, the names in one arena;
  // the records stay where the walkers left them, not to hold them twice.
  std::vector<std::uint32_t> offset(notes.size() + 1, 0);
  for (std::size_t w = 0; w < notes.size(); ++w)
    offset[w + 1] = offset[w] + static_cast<std::uint32_t>(notes[w].records_.size());
  const std::uint32_t count = offset.back();
  for (std::size_t w = 0; w < notes.size(); ++w) {
    const auto base = static_cast<std::uint32_t>(names_.size());
    for (std::uint32_t i = 0; i < notes[w].records_.size(); ++i) {
      FolderNotes::Record& r = notes[w].records_[i];
      r.nameAt += base;
      r.parent = {0, r.parent.walker < notes.size() ? offset[r.parent.walker] + r.parent.index : offset[w] + i};
    }
    names_ += notes[w].names_;
    notes[w].names_ = {};
  }
  const auto rec = [&](std::uint32_t g) -> FolderNotes::Record& {
    const auto w = static_cast<std::size_t>(std::upper_bound(offset.begin(), offset.end(), g) - offset.begin() - 1);
    return notes[w].records_[g - offset[w]];
  };
  const auto rootAt = static_cast<std::uint32_t>(names_.size());
  names_ += rootName;
  if (count == 0) {
    nodes_.push_back(Node{});
    nodes_[0].nameAt = rootAt;
    nodes_[0].nameSize = static_cast<std::uint32_t>(rootName.size());
    return;
  }
  const auto parentOf = [&](std::uint32_t g) { return rec(g).parent.index; };
  const auto nameOf = [&](std::uint32_t g) {
    const FolderNotes::Record& r = rec(g);
    return std::string_view(names_).substr(r.nameAt, r.nameSize);
  };

  // The children of each record side by side (counting sort by parent).
  std::vector<std::uint32_t> start(count + 1, 0);
  for (std::uint32_t g = 0; g < count; ++g)
    if (parentOf(g) != g) start[parentOf(g) + 1] += 1;
  for (std::uint32_t g = 0; g < count; ++g) start[g + 1] += start[g];
  std::vector<std::uint32_t> kids(start.back());
  {
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    for (std::uint32_t g = 0; g < count; ++g)
      if (parentOf(g) != g) kids[fill[parentOf(g)]++] = g;
  }
  // Breadth first from the root; walked backwards, children come before their parents.
  auto breadthFirst = [&] {
    std::vector<std::uint32_t> order{0};
    order.reserve(count);
    for (std::size_t k = 0; k < order.size(); ++k)
      order.insert(order.end(), kids.begin() + start[order[k]], kids.begin() + start[order[k] + 1]);
    return order;
  };
  {
    const std::vector<std::uint32_t> order = breadthFirst();
    for (std::size_t k = order.size(); k-- > 1;) {
      const FolderNotes::Record& r = rec(order[k]);
      FolderNotes::Record& parent = rec(r.parent.index);
      parent.bytes += r.bytes;
      parent.files += r.files;
    }
  }
  for (std::uint32_t g = 0; g < count; ++g)
    std::sort(kids.begin() + start[g], kids.begin() + start[g + 1], [&](std::uint32_t a, std::uint32_t b) {
      const std::int64_t x = rec(a).bytes, y = rec(b).bytes;
      return x != y ? x > y : nameOf(a) < nameOf(b);
    });

  // Breadth first over the sorted children: the tree's own numbering.
  const std::vector<std::uint32_t> order = breadthFirst();
  std::vector<std::uint32_t> number(count, 0);
  for (std::size_t k = 0; k < order.size(); ++k) number[order[k]] = static_cast<std::uint32_t>(k);
  nodes_.resize(order.size());
  std::uint32_t nextChild = 1;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::uint32_t g = order[k];
    const FolderNotes::Record& r = rec(g);
    Node& n = nodes_[k];
    n.bytes = r.bytes;
    n.files = r.files;
    n.parent = number[r.parent.index];
    n.firstChild = nextChild;
    n.children = start[g + 1] - start[g];
    nextChild += n.children;
    n.nameAt = k == 0 ? rootAt : r.nameAt;
    n.nameSize = k == 0 ? static_cast<std::uint32_t>(rootName.size()) : r.nameSize;
    n.mainType = r.mainType;
  }
  for (FolderNotes& n : notes) n.records_ = {};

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
