#pragma once
// The folder tree an analysis keeps for its map: every folder it listed, with the bytes
// and files below it, and the largest files of the whole walk; the other files of a
// folder are counted in it but not named. Each walker notes the folders it lists in
// records of its own, so nothing is shared while walking; the tree is stitched from the
// records when the walk ends.
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace disk {

// A record of one walker's notes: the walker and the record's place among its records.
struct FolderRef {
  std::uint32_t walker = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t index = 0;
};

struct KeptFile {
  std::int64_t size = 0;
  std::uint32_t folder = 0;  // the record of its folder, among its walker's
  std::uint8_t type = 0;     // into typeNames
  std::string name;
};

// The largest files offered, at most `keep`, chosen by size alone: of equally large files
// all stay or all go, so that the choice does not depend on how the walk was shared out.
class KeptFiles {
 public:
  static constexpr std::size_t keepDefault = 2048;
  explicit KeptFiles(std::size_t keep = keepDefault) : keep_(keep) {}

  bool wants(std::int64_t size) const { return size > floor_; }
  // Adds a file that wants() accepted; the smallest goes when more than `keep` are held.
  void add(KeptFile file);
  std::size_t size() const { return heap_.size(); }
  std::int64_t floor() const { return floor_; }

  // The files that one KeptFiles offered all the files of the several would keep, in no
  // particular order; each file with the index of the KeptFiles it came from.
  struct Chosen {
    std::size_t from;
    KeptFile file;
  };
  static std::vector<Chosen> choose(std::vector<KeptFiles>&& parts, std::size_t keep = keepDefault);

 private:
  std::size_t keep_;
  std::int64_t floor_ = 0;       // files this large or smaller are not kept
  std::vector<KeptFile> heap_;   // the smallest kept at the front
};

// One walker's folders, in the order it listed them.
class FolderNotes {
 public:
  // Notes a folder as it is listed; gives its record.
  std::uint32_t add(FolderRef parent, std::string_view name);
  // Its own files (not those of its sub-folders): their bytes, their number, and the
  // type that takes the most of those bytes (-1: no bytes).
  void setOwn(std::uint32_t record, std::int64_t bytes, std::int64_t files, int mainType);

  KeptFiles files;

 private:
  friend class FolderTree;
  struct Record {
    std::int64_t bytes = 0;  // its own files'; in the stitching, of all below it
    FolderRef parent;        // no walker for the root; in the stitching, walker 0
    std::uint32_t files = 0;
    std::uint32_t nameAt = 0, nameSize = 0;
    std::int8_t mainType = -1;
  };
  std::vector<Record> records_;
  std::string names_;
};

// The stitched tree, breadth first from the root, so that the children of a folder lie
// side by side, largest first (equal sizes by name).
class FolderTree {
 public:
  struct Node {
    std::int64_t bytes = 0;  // of everything below it
    std::uint32_t files = 0;
    std::uint32_t parent = 0;  // the root's is itself
    std::uint32_t firstChild = 0, children = 0;
    std::uint32_t firstFile = 0;  // into files(), largest first
    std::uint32_t nameAt = 0, nameSize = 0;
    std::uint16_t keptFiles = 0;
    std::int8_t mainType = -1;  // of its own files
  };
  struct File {
    std::int64_t size = 0;
    std::uint8_t type = 0;
    std::string name;
  };

  FolderTree() = default;
  // From the walkers' notes, the root being the first record of the first walker; the
  // notes are used up. Only the kept files of at least `minFileBytes` are named.
  FolderTree(std::string rootName, std::vector<FolderNotes>&& notes, std::int64_t minFileBytes);

  const std::vector<Node>& nodes() const { return nodes_; }
  const std::vector<File>& files() const { return files_; }
  std::string_view name(const Node& n) const { return std::string_view(names_).substr(n.nameAt, n.nameSize); }

 private:
  std::vector<Node> nodes_;
  std::vector<File> files_;
  std::string names_;
};

}  // namespace disk
