#include "cleaner/engine.h"

#include <atomic>
#include <set>

#include "cleaner/browsers.h"
#include "cleaner/cookies.h"
#include "cleaner/keep.h"
#include "cleaner/preview.h"
#include "cleaner/safe_root.h"
#include "files/glob.h"
#include "files/walk.h"
#include "platform/clock.h"
#include "platform/path.h"
#include "platform/text.h"

namespace cleaner {

using namespace std::chrono_literals;

namespace {

// Adds to a count of the result that the threads of a walk share.
void add(std::int64_t& count, std::int64_t n) { std::atomic_ref(count).fetch_add(n, std::memory_order_relaxed); }

struct Tally {
  TargetResult& result;
  const files::Progress& progress;

  void found(std::int64_t size, std::int64_t files = 1) {
    add(result.Bytes, size);
    add(result.Files, files);
    progress.bytes.fetch_add(size, std::memory_order_relaxed);
    progress.files.fetch_add(files, std::memory_order_relaxed);
  }
  void kept() { add(result.Kept, 1); }
};

// Whether a last-write time lies within the minimum age before now.
bool tooYoung(std::int64_t modMs, std::int64_t nowMs, std::chrono::milliseconds minAge) {
  return minAge.count() > 0 && nowMs - modMs < minAge.count();
}

// A folder of the target that could not be looked into, or a target path that is no real
// folder: what it holds stays, and the result says so. One that is gone holds nothing.
void notLookedInto(TargetResult& result, const platform::Error& e) {
  if (!e || e.code == platform::Errc::notFound) return;
  if (e.code == platform::Errc::denied)
    std::atomic_ref(result.Denied).store(true, std::memory_order_relaxed);
  else
    add(result.Skipped, 1);
}

// A path below a folder of the target, as the walk gives it.
std::string below(const std::string& root, const std::string& folder, const std::string& name) {
  return folder.empty() ? root + '\\' + name : root + '\\' + folder + '\\' + name;
}

// The walk's callbacks run on its threads at once: what they share is atomic, or only
// read while a walk runs.
void processDirs(const files::PathList& paths, Mode mode, std::chrono::milliseconds age, const Keeper& keep,
                 TargetRecorder* record, Tally tally, unsigned threads, files::Slots* slots) {
  TargetResult& result = tally.result;
  std::int64_t now = 0;  // when the walk of the current path began
  std::string root;      // the path walked
  std::uint32_t rootIndex = 0;
  // One file of the walk: too young, kept, deleted (clean) or counted.
  const auto step = [&](const platform::Dir& dir, const std::string& folder, const std::string& name,
                        const platform::FileInfo& info) {
    if (tooYoung(info.modMs, now, age)) return;
    if (record) record->add(rootIndex, folder, name, info.size, info.modMs);
    if (keep.keepsPaths() && keep.keeping(below(root, folder, name))) return tally.kept();
    if (mode == Mode::clean && removeFile(dir, name)) {
      add(result.Skipped, 1);
      return;
    }
    tally.found(info.size);
  };
  files::WalkCallbacks callbacks;
  callbacks.file = step;
  callbacks.failure = [&](const platform::Dir&, const std::string&, const std::string&, const platform::Error& e) {
    notLookedInto(result, e);
  };
  // Emptied sub-folders go bottom-up as the walk leaves them, unless changed lately or kept.
  if (mode == Mode::clean)
    callbacks.folderLeft = [&](const platform::Dir& parent, const std::string& folder, const std::string& name,
                               const platform::FileInfo& info) {
      // A folder that still holds a skipped file stays.
      if (tooYoung(info.modMs, now, age)) return;
      if (keep.keepsPaths() && keep.keeping(below(root, folder, name))) return;
      (void)platform::removeDirAt(parent, name);
    };
  for (const auto& path : paths) {
    if (!safeRoot(path)) continue;
    root = platform::cleanPath(path);
    if (record) rootIndex = record->folder(root);
    now = unixNowMs();
    notLookedInto(result, files::walkParallel(path, callbacks, threads, slots));
  }
}

// Deletes a file given by its path, through its folder's handle.
platform::Error removeAtPath(const std::string& path) {
  auto parent = platform::openDir(platform::dirName(path), platform::Follow::no);
  if (!parent.ok()) return parent.error.code == platform::Errc::notFound ? platform::Error{} : parent.error;
  return removeFile(parent.value(), platform::baseName(path));
}

// One file of a "files" target, by its full path: kept, deleted (clean) or counted.
// A cookie database that is kept keeps its journal files too.
void fileAtPath(const std::string& path, Mode mode, const Keeper& keep, TargetRecorder* record, Tally tally) {
  auto info = platform::statPath(path, platform::Follow::no);
  if (!info.ok() || info.value().kind != platform::Kind::file) return;
  if (record) record->add(record->folder(platform::dirName(path)), "", platform::baseName(path), info.value().size,
                          info.value().modMs);
  const auto database = cookieDatabaseOf(path);
  if (keep.keeping(path) || (database && keep.keeping(*database))) return tally.kept();
  if (mode == Mode::clean && removeAtPath(path)) {
    ++tally.result.Skipped;
    return;
  }
  tally.found(info.value().size);
}

files::PathList expandPatterns(const files::PathList& patterns) {
  files::PathList out;
  std::set<std::string> seen;
  for (const auto& pattern : patterns)
    for (auto& match : files::glob(pattern))
      if (seen.insert(platform::lowerCase(match)).second) out.push_back(std::move(match));
  return out;
}

void processFiles(const Target& target, const files::PathList& patterns, Mode mode, const Keeper& keep,
                  TargetRecorder* record, Tally tally) {
  files::PathList paths = expandPatterns(patterns);
  // With sites to keep, the cookie databases are changed in place instead of deleted; a
  // database kept by its path is left as it is.
  if (const Browser* browser = cookieBrowser(target.ID); browser && !keep.sites().empty()) {
    files::PathList open;
    for (std::string& path : paths)
      if (keep.keeping(path))
        fileAtPath(path, mode, keep, record, tally);
      else
        open.push_back(std::move(path));
    CookieTargetResult cookies = processCookieTarget(open, *browser, keep.sites(), mode, tally.progress);
    tally.result.Files += cookies.Cookies;
    tally.result.Bytes += cookies.Bytes;
    tally.result.Skipped += cookies.Skipped;
    tally.result.Note = std::move(cookies.Note);
    if (record) record->cookies(cookies.Cookies, cookies.Bytes);
    paths = std::move(cookies.Rest);
  }
  for (const std::string& path : paths) fileAtPath(path, mode, keep, record, tally);
}

void processRecycleBin(Mode mode, Tally tally) {
  auto bin = recycleBinInfo();
  if (mode == Mode::clean && (bin.size > 0 || bin.items > 0) && platform::emptyRecycleBin()) {
    tally.result.Skipped = bin.items;
    return;
  }
  tally.found(bin.size, bin.items);
}

}  // namespace

void to_json(json::Json& j, const TargetResult& r) {
  j = {{"id", r.ID},           {"name", r.Name},       {"bytes", r.Bytes},
       {"files", r.Files},     {"skipped", r.Skipped}, {"denied", r.Denied}};
  if (r.Kept != 0) j["kept"] = r.Kept;
  if (!r.Note.empty()) j["note"] = r.Note;
}

TargetResult processTarget(const Target& target, Mode mode, const AgePolicy& policy, const Keeper& keep,
                           TargetRecorder* record, const files::Progress& progress, files::Threads threads) {
  return processTarget(target, target.Paths ? target.Paths() : files::PathList{}, mode, policy, keep, record, progress,
                       threads);
}

TargetResult processTarget(const Target& target, const files::PathList& paths, Mode mode, const AgePolicy& policy,
                           const Keeper& keep, TargetRecorder* record, const files::Progress& progress,
                           files::Threads threads) {
  TargetResult result;
  result.ID = target.ID;
  result.Name = target.Name;
  Tally tally{result, progress};
  switch (target.Kind) {
    case TargetKind::dirs:
      processDirs(paths, mode, effectiveAge(target, policy), keep, record, tally,
                  files::poolSize(threads.count, threadsSetting), threads.slots);
      break;
    case TargetKind::files:
      processFiles(target, paths, mode, keep, record, tally);
      break;
    case TargetKind::recycle:
      processRecycleBin(mode, tally);
      break;
  }
  return result;
}

std::chrono::milliseconds effectiveAge(const Target& target, const AgePolicy& policy) {
  if (target.TempAge && policy.OldTempOnly && target.MinAge < 24h) return 24h;
  return target.MinAge;
}

platform::Error removeFile(const platform::Dir& parent, const std::string& name) {
  platform::Error err = platform::removeFileAt(parent, name);
  if (err.code == platform::Errc::notFound) return {};
  return err;
}

files::PathList expandFiles(const Target& target) {
  return target.Paths ? expandPatterns(target.Paths()) : files::PathList{};
}

platform::RecycleBinInfo recycleBinInfo() {
  auto info = platform::queryRecycleBin();
  return info.ok() ? info.value() : platform::RecycleBinInfo{};
}

}  // namespace cleaner
