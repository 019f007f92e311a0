#pragma once
// The preview of a scan: every file that each target would delete, kept out of memory in
// files of the data folder so that a target of a million files costs little, read back a
// page at a time in three orders, with the first level of folders under each of the
// target's folders summed up. The keep rules apply when a list is read, so a rule added
// after the scan strikes its files out at once.
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cleaner/keep.h"
#include "cleaner/targets.h"
#include "json/json.h"
#include "platform/error.h"
#include "platform/file_lock.h"
#include "platform/recycle_bin.h"
#include "platform/scratch_file.h"

namespace cleaner {

enum class PreviewSort { size, name, date };  // largest first, path order, newest first

// Of a target, a folder or a group: what a clean would delete, and what the rules keep,
// of the files the scan listed.
struct PreviewTotals {
  std::int64_t Files = 0;
  std::int64_t Bytes = 0;
  std::int64_t KeptFiles = 0;
  std::int64_t KeptBytes = 0;
};

struct PreviewFolder {
  std::uint32_t Folder = 0;  // its index in the target's folders
  std::string Path;
  PreviewTotals Totals;
  std::int64_t Groups = 0;
};

struct PreviewSummary {
  std::string Target;
  std::string Scan;
  PreviewTotals Totals;
  std::vector<PreviewFolder> Folders;
  // A browser's cookies with sites kept: what the scan found to remove from its databases.
  std::int64_t Cookies = 0;
  std::int64_t CookieBytes = 0;
  bool SitesKept = false;
};

// A folder of the first level below one of the target's folders, or (Name "") the files
// lying directly in that folder.
struct PreviewGroup {
  std::uint32_t Group = 0;
  std::uint32_t Folder = 0;
  std::string Name;
  PreviewTotals Totals;
  std::int64_t Mod = 0;  // its newest file's last-write time
};

struct PreviewFile {
  std::string Path;  // below its folder
  std::string Full;
  std::uint32_t Folder = 0;
  std::int64_t Size = 0;
  std::int64_t Mod = 0;
  std::optional<KeepRule> KeptBy;
};

template <class Row>
struct PreviewPage {
  std::int64_t Total = 0;
  std::int64_t Offset = 0;
  std::vector<Row> Rows;
};

void to_json(json::Json& j, const PreviewTotals& totals);  // its four members, flat
void to_json(json::Json& j, const PreviewFolder& folder);
void to_json(json::Json& j, const PreviewSummary& summary);
void to_json(json::Json& j, const PreviewGroup& group);
void to_json(json::Json& j, const PreviewFile& file);  // "keptBy" only when kept
void to_json(json::Json& j, const PreviewPage<PreviewGroup>& page);
void to_json(json::Json& j, const PreviewPage<PreviewFile>& page);

struct PageRequest {
  PreviewSort Sort = PreviewSort::size;
  bool Reverse = false;
  std::int64_t Offset = 0;
  std::int64_t Limit = 100;
  std::optional<std::uint32_t> Group;  // files only: those of one group
};

// The Recycle Bin's items as a page (the keep rules do not apply: it is emptied whole).
struct BinPage {
  std::int64_t Total = 0;
  std::int64_t Offset = 0;
  std::int64_t Files = 0;  // of all its items
  std::int64_t Bytes = 0;
  std::vector<platform::RecycledItem> Rows;
};

// Sorted by size (largest first), name, or date deleted (newest first); no groups. The
// totals are the bin's own measure (a shell may list items without their sizes).
BinPage recycleBinPage(std::vector<platform::RecycledItem> items, const platform::RecycleBinInfo& bin,
                       const PageRequest& request);
// Rows of "name", "from", "size" and "deleted", the last two null when not known.
void to_json(json::Json& j, const BinPage& page);

// The files of one target as its scan finds them. add() may be called from any number
// of threads at once, in any order: what is written is sorted when the list is made.
class TargetRecorder {
 public:
  TargetRecorder(std::string target, std::string stem);
  ~TargetRecorder();
  TargetRecorder(const TargetRecorder&) = delete;
  TargetRecorder& operator=(const TargetRecorder&) = delete;

  // The index of one of the target's folders, registered at its first call.
  std::uint32_t folder(const std::string& path);
  // A file `name` in `below` (a path below the folder, "" for the folder itself).
  void add(std::uint32_t folder, std::string_view below, std::string_view name, std::int64_t size,
           std::int64_t modMs);
  // What a browser's cookie databases would lose (not files of the list).
  void cookies(std::int64_t count, std::int64_t bytes);

 private:
  friend class PreviewStore;
  struct Shard {
    std::mutex mu;
    std::string records;
    std::string names;
  };

  void flush(Shard& shard);  // with shard.mu held

  std::string target_;
  std::string stem_;  // the path of its files without their extension
  std::array<Shard, 8> shards_;
  std::mutex filesMu_;  // the files, the counts, the folders
  platform::ScratchFile recordsFile_, namesFile_;
  std::int64_t count_ = 0;
  std::int64_t namesSize_ = 0;
  std::vector<std::string> folders_;
  std::map<std::string, std::uint32_t> folderIndex_;  // by folded path
  std::atomic<bool> failed_{false};
  std::int64_t cookies_ = 0, cookieBytes_ = 0;
  bool sitesKept_ = false;
};

class TargetList;

// The lists of one scan, in a folder of their own under the data folder's "preview"
// (made by create, removed with the store): several threads may read it at once.
class PreviewStore {
 public:
  // A store of the scan `id` (a name for a folder). Removes the stores that no running
  // Vantle holds any more: left by one that was killed.
  static platform::Result<std::shared_ptr<PreviewStore>> create(const std::string& dataFolder, const std::string& id);
  ~PreviewStore();
  PreviewStore(const PreviewStore&) = delete;
  PreviewStore& operator=(const PreviewStore&) = delete;

  const std::string& id() const { return id_; }

  std::unique_ptr<TargetRecorder> record(const Target& target);
  // Sorts what the recorder wrote and adds it as the target's list; a recorder that
  // failed (the disk full) gives no list.
  void finish(std::unique_ptr<TargetRecorder> recorder);
  void drop(const std::string& target);  // its files go when its last reader is done

  // Nothing when the target has no list.
  std::optional<PreviewSummary> summary(const std::string& target, const Keeper& keep) const;
  std::optional<PreviewPage<PreviewGroup>> groups(const std::string& target, const PageRequest& request,
                                                  const Keeper& keep) const;
  std::optional<PreviewPage<PreviewFile>> files(const std::string& target, const PageRequest& request,
                                                const Keeper& keep) const;
  std::vector<std::string> targets() const;  // those with a list, in the order they were added

 private:
  PreviewStore(std::string folder, std::string id, platform::FileLock lock);
  std::shared_ptr<const TargetList> find(const std::string& target) const;

  std::string folder_;
  std::string id_;
  platform::FileLock lock_;
  std::atomic<int> recorders_{0};  // each recorder's files get a name of their own
  mutable std::mutex mu_;
  std::vector<std::pair<std::string, std::shared_ptr<const TargetList>>> lists_;
};

}  // namespace cleaner
