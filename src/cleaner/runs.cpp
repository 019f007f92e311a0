#include "cleaner/runs.h"

#include <algorithm>

#include "cleaner/targets.h"
#include "platform/native_path.h"
#include "platform/path.h"

namespace cleaner {

namespace {

std::string cleanLockPath(const std::string& dataFolder) { return platform::joinPath(dataFolder, "clean.lock"); }

}  // namespace

void to_json(json::Json& j, const RunResult& r) {
  j = {{"items", json::nullIfEmpty(r.Items)},
       {"bytes", r.Bytes},
       {"files", r.Files},
       {"skipped", r.Skipped},
       {"clean", r.Clean}};
}

RunResult runIDs(const Catalogue& catalogue, Mode mode, const std::vector<std::string>& ids, const PolicyNow& policy,
                 const KeepRules& keep, PreviewStore* preview, const files::Progress& progress) {
  RunResult run;
  run.Clean = mode == Mode::clean;
  for (const auto& id : ids) {
    const Target* target = catalogue.find(id);
    if (!target) continue;
    progress.setPhase(target->Name);
    std::unique_ptr<TargetRecorder> recorder;
    if (preview && mode == Mode::scan && target->Kind != TargetKind::recycle) recorder = preview->record(*target);
    TargetResult item = processTarget(*target, mode, policy(), Keeper(keep, *target), recorder.get(), progress);
    if (recorder) preview->finish(std::move(recorder));
    run.Bytes += item.Bytes;
    run.Files += item.Files;
    run.Skipped += item.Skipped;
    run.Items.push_back(std::move(item));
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
