#pragma once
// The scan and clean runs: the engine over the chosen targets, one after the other.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "cleaner/engine.h"
#include "cleaner/keep.h"
#include "cleaner/preview.h"
#include "files/progress.h"
#include "json/json.h"
#include "platform/file_lock.h"

namespace cleaner {

struct RunResult {
  std::vector<TargetResult> Items;  // largest Bytes first
  std::int64_t Bytes = 0;
  std::int64_t Files = 0;
  std::int64_t Skipped = 0;
  bool Clean = false;
};

void to_json(json::Json& j, const RunResult& result);  // "items" null when empty

// The age policy as it stands now, asked for as each target's work begins.
using PolicyNow = std::function<AgePolicy()>;

// The run over these ids, counted on `progress`; ids that name no target are passed over.
// The rules keep what they keep; a scan given a store lists each target's files in it.
// Saves nothing. On `threads` (0: VANTLE_CLEAN_THREADS, else one per processor this
// process may use) the targets run side by side: each begins in the order given, with its
// name as the phase, once every target before it whose folders overlap its own has ended,
// so a target given twice finds what the first time left. The items are in the order
// given before sorting, whatever order the targets end in.
RunResult runIDs(const Catalogue& catalogue, Mode mode, const std::vector<std::string>& ids, const PolicyNow& policy,
                 const KeepRules& keep, PreviewStore* preview, const files::Progress& progress,
                 unsigned threads = 0);

// The lock in the data folder that every Vantle process of the user holds while it
// cleans: Errc::busy while another clean has it. Without it no clean runs, whatever the
// failure: a lock file that cannot be used could hide a clean under way.
platform::Result<platform::FileLock> lockCleaning(const std::string& dataFolder);
// The sentence that says why a clean cannot run when lockCleaning failed other than busy.
std::string cleanLockProblem(const platform::Error& error, const std::string& dataFolder);

}  // namespace cleaner
