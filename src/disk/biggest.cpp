/*
 * Ranks files by size, then by walk order, and holds the best of them in a heap whose front is the
 * next to go. wants() compares a candidate with that front, push() adds it and trims, and merge()
 * runs another heap's files through both.
 */
#include "disk/biggest.h"

#include <algorithm>

namespace disk {
namespace {

// Puts "a\z" before "a b", though a space is the lower byte in ASCII.
unsigned char orderByte(char c) { return c == '\\' ? 0 : static_cast<unsigned char>(c); }

// Ranks before: larger, or as large and met first.
bool ranksBefore(const BigFile& a, const BigFile& b) {
  if (a.Size != b.Size) return a.Size > b.Size;
  return walkOrder(a.Path, {}, b.Path) < 0;
}

}  // namespace

void to_json(json::Json& j, const BigFile& f) {
  j = {{"path", f.Path}, {"name", f.Name}, {"dir", f.Dir},           {"size", f.Size},
       {"mod", f.Mod},   {"type", f.Type}, {"protected", f.Protected}};
}

int walkOrder(std::string_view aPrefix, std::string_view aName, std::string_view b) {
  const std::size_t aSize = aPrefix.size() + aName.size();
  for (std::size_t i = 0; i < aSize && i < b.size(); ++i) {
    // Reads on from the prefix into the name, so the two are compared without being joined.
    unsigned char x = orderByte(i < aPrefix.size() ? aPrefix[i] : aName[i - aPrefix.size()]);
    unsigned char y = orderByte(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return aSize < b.size() ? -1 : aSize > b.size() ? 1 : 0;
}

bool FileHeap::wants(std::int64_t size, std::string_view prefix, std::string_view name) const {
  if (heap_.size() < keep) return true;
  const BigFile& least = heap_.front();
  return size > least.Size || (size == least.Size && walkOrder(prefix, name, least.Path) < 0);
}

void FileHeap::push(BigFile file) {
  heap_.push_back(std::move(file));
  // With ranksBefore as "less", the heap's maximum is the file that ranks last, which wants()
  // reads at the front.
  std::push_heap(heap_.begin(), heap_.end(), ranksBefore);
  if (heap_.size() > keep) {
    std::pop_heap(heap_.begin(), heap_.end(), ranksBefore);
    heap_.pop_back();
  }
}

void FileHeap::merge(FileHeap&& other) {
  // Asked anew for each file, since a push can raise the least kept size.
  for (BigFile& f : other.heap_)
    if (wants(f.Size, f.Path, {})) push(std::move(f));
  other.heap_.clear();
}

std::vector<BigFile> FileHeap::take() && {
  std::sort(heap_.begin(), heap_.end(), ranksBefore);
  return std::move(heap_);
}

}  // namespace disk
