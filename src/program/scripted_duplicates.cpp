/*
 * Checks the path, searches below it under a progress line, and prints the groups as text or JSON.
 * The search result is held whole, but its printed form goes through one Output object that both
 * writers feed piece by piece. Whatever is still pending there is written when the object is
 * destroyed, as findDuplicates returns.
 */
#include "program/scripted_duplicates.h"

#include <string_view>
#include <vector>

#include "disk/disk.h"
#include "platform/local_time.h"
#include "platform/path.h"
#include "platform/system.h"
#include "program/scripted_text.h"

namespace program {
namespace {

std::string countText(std::int64_t n, const char* one, const char* many) {
  return grouped(n) + " " + (n == 1 ? one : many);
}

// Standard output in pieces of some size: a long list is written as it is made, never
// held whole. Pieces end between characters.
class Output {
 public:
  ~Output() { flush(); }
  void operator()(std::string_view text) {
    pending_ += text;
    // 65536 bytes is a threshold and not a limit: a piece is never split, so a write can be
    // larger.
    if (pending_.size() >= 1 << 16) flush();
  }

 private:
  void flush() {
    platform::writeStdout(pending_);
    pending_.clear();
  }
  std::string pending_;
};

void report(const std::string& root, const disk::Duplicates& found, Output& out) {
  // Builds one sentence, such as "C:\Data: 4.00 MB wasted in 1 group of identical files; 120 files
  // compared, 2 could not be read."
  std::vector<std::string> head = {root + ":"};
  if (found.Groups.empty()) {
    head.push_back("no duplicates,");
  } else {
    head.insert(head.end(), {sizeText(found.Wasted), "wasted in",
                             countText(static_cast<std::int64_t>(found.Groups.size()), "group", "groups") +
                                 " of identical files;"});
  }
  head.push_back(filesText(found.Files) + " compared" + (found.Unreadable > 0 ? "," : "."));
  if (found.Unreadable > 0) head.push_back(grouped(found.Unreadable) + " could not be read.");
  out(joined(head, " ") + "\n");
  for (const disk::DuplicateGroup& g : found.Groups) {
    const auto copies = static_cast<std::int64_t>(g.Files.size());
    // One copy is needed and the others are waste: 3 copies of 2 MB waste 4 MB.
    out("\n" + sizeText(g.Size) + " each, " + countText(copies, "copy", "copies") + ", " +
        sizeText(g.Size * (copies - 1)) + " wasted\n");
    std::vector<std::array<std::string, 2>> rows;
    for (const disk::DuplicateFile& f : g.Files) rows.push_back({"  " + platform::localDateTime(f.Mod), f.Path});
    out(table(rows, {false, false}));
  }
}

}  // namespace

int findDuplicates(const std::string& path, std::optional<std::int64_t> minSize, bool json) {
  if (int status = checkFolderArgument("-duplicates", path)) return status;
  std::optional<disk::Duplicates> found;
  {
    ProgressLine progress;
    found = disk::findDuplicates(path, minSize.value_or(disk::defaultMinSize), progress.sink());
  }
  if (!found) {
    platform::writeStderr(folderProblem(path) + "\n");
    return statusIncomplete;
  }
  Output out;
  if (!json) {
    report(platform::cleanPath(path), *found, out);
  } else {
    disk::writeDuplicatesJSON(*found, [&out](std::string_view piece) { out(piece); });
    out("\n");
  }
  // Unread files may hide further duplicates, so the run counts as incomplete even though its list
  // was printed.
  return found->Unreadable > 0 ? statusIncomplete : 0;
}

}  // namespace program
