#include "cleaner/runs.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "cleaner/targets.h"
#include "platform/entry.h"
#include "platform/native_path.h"
#include "platform/path.h"
#include "platform/text.h"

namespace cleaner {

namespace {

std::string cleanLockPath(const std::string& dataFolder) { return platform::joinPath(dataFolder, "clean.lock"); }

// Where a target works, to tell which targets may run side by side: its folders as
// spelled and as the system names them (a link on the way may lead into another's),
// lower-cased, each with a separator at its end.
struct Reach {
  std::vector<std::string> folders;
  bool everywhere = false;  // the Recycle Bin, whose folders only the shell knows
};

std::string asPrefix(const std::string& path) {
  std::string prefix = platform::lowerCase(platform::cleanPath(path));
  if (!prefix.ends_with('\\')) prefix.push_back('\\');
  return prefix;
}

void addFolder(Reach& reach, const std::string& folder) {
  reach.folders.push_back(asPrefix(folder));
  auto dir = platform::openDir(folder, platform::Follow::yes);
  if (!dir.ok()) return;
  if (auto real = platform::finalPath(dir.value()); real.ok()) reach.folders.push_back(asPrefix(real.value()));
}

// The folder that a pattern's matches lie in, above its first wildcard.
std::string patternFolder(const std::string& pattern) {
  std::string folder = platform::dirName(pattern);
  while (folder.find('*') != std::string::npos) folder = platform::dirName(folder);
  return folder;
}

Reach reachOf(const Target& target, const files::PathList& paths) {
  Reach reach;
  switch (target.Kind) {
    case TargetKind::dirs:
      for (const auto& path : paths) addFolder(reach, path);
      break;
    case TargetKind::files:
      for (const auto& pattern : paths) addFolder(reach, patternFolder(pattern));
      break;
    case TargetKind::recycle:
      reach.everywhere = true;
      break;
  }
  return reach;
}

bool overlap(const Reach& a, const Reach& b) {
  if (a.everywhere || b.everywhere) return true;
  for (const auto& x : a.folders)
    for (const auto& y : b.folders)
      if (x.starts_with(y) || y.starts_with(x)) return true;
  return false;
}

// What every target of a run is given.
struct Work {
  Mode mode;
  const PolicyNow& policy;
  const KeepRules& keep;
  PreviewStore* preview;  // a scan's, or none
  const files::Progress& progress;
};

// The target done, with its list in the scan's preview when there is one.
TargetResult runTarget(const Target& target, const files::PathList& paths, const Work& work, AgePolicy age,
                       files::Threads threads) {
  std::unique_ptr<TargetRecorder> recorder;
  if (work.preview && target.Kind != TargetKind::recycle) recorder = work.preview->record(target);
  TargetResult item =
      processTarget(target, paths, work.mode, age, Keeper(work.keep, target), recorder.get(), work.progress, threads);
  if (recorder) work.preview->finish(std::move(recorder));
  return item;
}

std::vector<TargetResult> oneByOne(const std::vector<const Target*>& targets, const Work& work) {
  std::vector<TargetResult> items;
  for (const Target* target : targets) {
    work.progress.setPhase(target->Name);
    items.push_back(runTarget(*target, target->Paths ? target->Paths() : files::PathList{}, work, work.policy(), {1}));
  }
  return items;
}

// Each target begins in the order given, once the targets before it that overlap it have
// ended, and runs beside the others; their walks take turns on the same threads.
std::vector<TargetResult> sideBySide(const std::vector<const Target*>& targets, const Work& work, unsigned threads) {
  files::Slots slots(threads);
  std::vector<TargetResult> items(targets.size());
  std::vector<Reach> reaches(targets.size());
  std::mutex mu;  // guards ended, running and failure
  std::condition_variable change;
  std::vector<bool> ended(targets.size());
  unsigned running = 0;
  std::exception_ptr failure;
  const auto mayBegin = [&](std::size_t i) {
    if (running == threads) return false;
    for (std::size_t j = 0; j < i; ++j)
      if (!ended[j] && overlap(reaches[j], reaches[i])) return false;
    return true;
  };
  std::vector<std::thread> runners;
  try {
    for (std::size_t i = 0; i < targets.size(); ++i) {
      const Target& target = *targets[i];
      work.progress.setPhase(target.Name);
      files::PathList paths = target.Paths ? target.Paths() : files::PathList{};
      reaches[i] = reachOf(target, paths);
      {
        std::unique_lock lock(mu);
        change.wait(lock, [&] { return failure || mayBegin(i); });
        if (failure) break;
        ++running;
      }
      auto run = [&, i, paths = std::move(paths), age = work.policy()] {
        try {
          items[i] = runTarget(*targets[i], paths, work, age, {threads, &slots});
        } catch (...) {
          std::lock_guard lock(mu);
          if (!failure) failure = std::current_exception();
        }
        {
          std::lock_guard lock(mu);
          ended[i] = true;
          --running;
        }
        change.notify_all();
      };
      try {
        runners.emplace_back(run);
      } catch (const std::system_error&) {
        run();  // no thread to spare: on this one
      }
    }
  } catch (...) {
    std::lock_guard lock(mu);
    if (!failure) failure = std::current_exception();
  }
  for (auto& runner : runners) runner.join();
  if (failure) std::rethrow_exception(failure);
  return items;
}

}  // namespace

void to_json(json::Json& j, const RunResult& r) {
  j = {{"items", json::nullIfEmpty(r.Items)},
       {"bytes", r.Bytes},
       {"files", r.Files},
       {"skipped", r.Skipped},
       {"clean", r.Clean}};
}

RunResult runIDs(const Catalogue& catalogue, Mode mode, const std::vector<std::string>& ids, const PolicyNow& policy,
                 const KeepRules& keep, PreviewStore* preview, const files::Progress& progress, unsigned threads) {
  RunResult run;
  run.Clean = mode == Mode::clean;
  std::vector<const Target*> targets;
  for (const auto& id : ids)
    if (const Target* target = catalogue.find(id)) targets.push_back(target);
  const Work work{mode, policy, keep, mode == Mode::scan ? preview : nullptr, progress};
  threads = files::poolSize(threads, threadsSetting);
  run.Items = threads == 1 ? oneByOne(targets, work) : sideBySide(targets, work, threads);
  for (const TargetResult& item : run.Items) {
    run.Bytes += item.Bytes;
    run.Files += item.Files;
    run.Skipped += item.Skipped;
  }
  std::stable_sort(run.Items.begin(), run.Items.end(),
                   [](const TargetResult& a, const TargetResult& b) { return a.Bytes > b.Bytes; });
  return run;
}

platform::Result<platform::FileLock> lockCleaning(const std::string& dataFolder) {
  return platform::tryLockFile(cleanLockPath(dataFolder));
}

std::string cleanLockProblem(const platform::Error& error, const std::string& dataFolder) {
  std::string why = error.text;
  while (!why.empty() && (why.back() == '.' || why.back() == ' ')) why.pop_back();
  return "Vantle cannot clean: its lock file " + platform::nativePath(cleanLockPath(dataFolder)) +
         " cannot be used (" + why + ").";
}

}  // namespace cleaner
