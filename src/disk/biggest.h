#pragma once
// The biggest files of an analysis: a bounded heap that keeps the 60 largest.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"

namespace disk {

struct BigFile {
  std::string Path;
  std::string Name;
  std::string Dir;
  std::int64_t Size = 0;
  std::int64_t Mod = 0;  // Unix milliseconds
  std::string_view Type;
  bool Protected = false;
};

void to_json(json::Json& j, const BigFile& file);

// The order in which a depth-first walk over names in ascending byte order meets two
// paths of the same tree: element by element, which is byte order with the separator
// below every other byte. `a` is given in two pieces, a folder's prefix and a name.
int walkOrder(std::string_view aPrefix, std::string_view aName, std::string_view b);

// Keeps the 60 largest files offered; of equally large files, those the walk meets first.
// The outcome does not depend on the order in which files are offered, so the heaps of
// several walkers can be merged.
class FileHeap {
 public:
  static constexpr std::size_t keep = 60;

  // Whether a file of this size at prefix + name would be kept now.
  bool wants(std::int64_t size, std::string_view prefix, std::string_view name) const;
  // Adds a file that wants() accepted, then lets the least one go beyond 60.
  void push(BigFile file);
  void merge(FileHeap&& other);
  std::size_t size() const { return heap_.size(); }
  // Largest first; equal sizes in walk order.
  std::vector<BigFile> take() &&;

 private:
  std::vector<BigFile> heap_;  // the least kept file at the front
};

}  // namespace disk
