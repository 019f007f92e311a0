/*
 * Answers the cleaner's HTTP requests and turns scan and clean requests into background jobs. A
 * run request goes from handleRun through readIDs, which saves the selection, to startRun, which
 * hands the function built by runTargets to the scan or the clean job. A finished scan puts its
 * store in a slot guarded by a mutex; the preview handlers take a shared pointer from there, so a
 * page can be completed while another scan replaces the store. Selection, statistics and keep
 * rules live in the saved state, and the rules are read from it again for each request that
 * applies them.
 */
#include "cleaner/handlers.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "cleaner/browsers.h"
#include "cleaner/runs.h"
#include "platform/clock.h"
#include "platform/env.h"
#include "platform/system.h"
#include "service/access.h"
#include "service/data_dir.h"
#include "service/json_io.h"
#include "service/state.h"
#include "service/ticker.h"

namespace cleaner {

namespace {

// Held around "the other job is idle, so start this one": a scan and a clean never run
// together, even when both are asked for at the same instant.
std::mutex& runStartLock() {
  // C++ builds a function-local static once, at the first call, even when two threads arrive
  // together.
  static std::mutex mu;
  return mu;
}

// A missing or null "ids" gives true with nothing appended, so the caller has to test for an empty
// list as well. On a bad element the ids before it stay in the vector: ["a", 5] returns false with
// "a" already stored, which is why readIDs clears it.
bool decodeIDs(const service::Request& request, std::vector<std::string>& ids) {
  json::Json body;
  if (!service::readJSON(request, body)) return false;
  const json::Json* list = json::member(body, "ids");
  if (!list || list->is_null()) return true;
  if (!list->is_array()) return false;
  for (const auto& id : *list) {
    if (!id.is_string()) return false;
    ids.push_back(id.get<std::string>());
  }
  return true;
}

// Writes true or false for each target of the catalogue, so a target left out of the request is
// saved as not selected instead of falling back to its default. Entries of the state that the
// catalogue does not have keep their value.
void saveSelection(const Catalogue& catalogue, const std::vector<std::string>& ids) {
  std::set<std::string> picked(ids.begin(), ids.end());
  std::map<std::string, bool> choice;
  for (const auto& target : catalogue.targets()) choice[target.ID] = picked.count(target.ID) > 0;
  service::savedState().update([choice = std::move(choice)](service::State& s) {
    for (const auto& [id, on] : choice) s.Selected[id] = on;
  });
}

// The preference as saved now: a change during a run applies from the next target on.
AgePolicy savedPolicy() { return AgePolicy{service::savedState().snapshot().OldTempOnly}; }

// Rules that fail the check against the catalogue land in Problems, and a Keeper reads Rules
// alone, so a broken rule keeps nothing.
KeepRules savedRules(const Catalogue& catalogue) {
  return readKeepRules(service::savedState().snapshot().Keep, catalogue);
}

// The preview of this process's last scan, shared with the requests that read it.
struct PreviewSlot {
  // Guards the pointer only; the store behind it is read outside this lock.
  std::mutex mu;
  std::shared_ptr<PreviewStore> store;
};

// Never destroyed: requests may still read it while the process exits.
PreviewSlot& previewSlot() {
  // As the slot's destructor does not run, endPreview has to empty it for the last store to be
  // released before the process ends.
  static auto& slot = *new PreviewSlot;
  return slot;
}

// The copied pointer keeps the store alive for the caller after a later setPreview. It is null
// before the first scan, while a scan runs, and when the last scan got no store.
std::shared_ptr<PreviewStore> currentPreview() {
  std::lock_guard lock(previewSlot().mu);
  return previewSlot().store;
}

// The store that was there goes once its last reader is done with it.
void setPreview(std::shared_ptr<PreviewStore> store) {
  // Declared outside the locked block: if this is the last reference, the store is destroyed after
  // the mutex is free and does not hold up currentPreview.
  std::shared_ptr<PreviewStore> old;
  {
    std::lock_guard lock(previewSlot().mu);
    old = std::exchange(previewSlot().store, std::move(store));
  }
}

// A store for the scan about to run; none when the data folder will not have one, or
// when VANTLE_PREVIEW is 0 (the benchmark's run without it).
std::shared_ptr<PreviewStore> newPreview() {
  if (platform::getEnv("VANTLE_PREVIEW") == "0") return nullptr;
  // The process id keeps the names of processes that run at the same time apart; the randHex part
  // varies the name between scans of one process.
  auto store = PreviewStore::create(service::dataDir(),
                                    std::to_string(platform::processId()) + "-" + service::randHex(3));
  return store.ok() ? std::move(store.value()) : nullptr;
}

// The run holding the clean lock until it has ended.
service::JobFunction holding(platform::FileLock lock, service::JobFunction run) {
  // Copies of the returned function share one lock through this pointer, and the lambda can
  // release it although its call operator is const.
  auto held = std::make_shared<platform::FileLock>(std::move(lock));
  return [held, run = std::move(run)](service::Job& job) {
    // The outcome is held back until the lock is free. Otherwise a clean asked for as soon as this
    // one shows as ended could still be told that Vantle is busy.
    service::JobOutcome outcome = run(job);
    *held = platform::FileLock();  // free before the job shows as ended
    return outcome;
  };
}

struct Refusal {
  int status = 0;  // 0: the run has started
  std::string message;
};

// Gives 409 when either job is running or the clean lock is held elsewhere, and 500 when that lock
// cannot be taken for another reason. The mutex is held from the test of the other job until the
// own job has started.
Refusal startRun(const Catalogue& catalogue, Mode mode, std::vector<std::string> ids) {
  const Refusal busy{409, "Vantle is already busy."};
  service::Job& own = service::job(mode == Mode::clean ? "clean" : "scan");
  service::Job& other = service::job(mode == Mode::clean ? "scan" : "clean");
  std::lock_guard lock(runStartLock());
  // Only the other job is tested here; a second run of the same kind is turned away by Start
  // below.
  if (other.Running()) return busy;
  service::JobFunction run = runTargets(catalogue, mode, std::move(ids));
  if (mode == Mode::clean) {
    const std::string data = service::dataDir();
    // Taken before the job starts, so that a failure can still be answered to this request instead
    // of surfacing inside a running job.
    auto cleaning = lockCleaning(data);
    if (cleaning.error.code == platform::Errc::busy) return busy;
    if (!cleaning.ok()) return {500, cleanLockProblem(cleaning.error, data)};
    run = holding(std::move(cleaning.value()), std::move(run));
  }
  if (!own.Start(std::move(run))) return busy;
  return {};
}

// readIDs saves the selection before the run is tried, so a request answered with 409 has still
// changed it. An OK answer means that the job has started, not that it has finished.
void handleRun(service::Response& response, const service::Request& request, const Catalogue& catalogue,
               Mode mode) {
  std::vector<std::string> ids;
  if (!readIDs(response, request, catalogue, ids)) return;
  const Refusal refused = startRun(catalogue, mode, std::move(ids));
  if (refused.status != 0) return service::writeErr(response, refused.status, refused.message);
  service::writeOk(response);
}

// Adds what a clean has freed so far to TotalFreed every few seconds while it runs, so
// that a clean that is killed has counted all but its last moments.
class FreedSaver {
 public:
  explicit FreedSaver(const service::Job& job) : job_(job) {}

  // Ends the saving; the bytes it has added.
  std::int64_t stop() {
    // The ticker has to stop before saved_ is read, since the two share no lock. Bytes freed after
    // its last save are missing from the returned value, and recordRun adds them.
    ticker_.stop();
    return saved_;
  }

 private:
  void save() {
    // Only the growth since the last save is added: with 500 bytes freed and saved_ at 300,
    // TotalFreed grows by 200 and saved_ becomes 500. Relaxed order is enough because no other
    // data is read on the strength of this counter.
    const std::int64_t freed = job_.bytes.load(std::memory_order_relaxed) - saved_;
    if (freed == 0) return;
    service::savedState().update([freed](service::State& s) { s.TotalFreed += freed; });
    saved_ += freed;
  }

  const service::Job& job_;
  std::int64_t saved_ = 0;  // the ticker's own until it has stopped
  // Declared last, so that it is built after the members its callback uses and destroyed before
  // them.
  service::Ticker ticker_{std::chrono::seconds(2), [this] { save(); }};
};

// `counted`: the bytes of this run already in TotalFreed.
void recordRun(const RunResult& result, std::int64_t counted) {
  const std::int64_t now = unixNowMs();
  service::savedState().update([clean = result.Clean, bytes = result.Bytes, counted, now](service::State& s) {
    if (clean) {
      // The ticker may have added part of the bytes already: with 650 freed and 500 counted, 150
      // are added here. Adding all 650 would count 500 of them twice.
      s.TotalFreed += bytes - counted;
      s.Cleans += 1;
      s.LastClean = now;
      // The last scan's figure no longer holds after a clean, even one of a few targets, so it
      // stays 0 until the next scan.
      s.LastJunk = 0;
    } else {
      s.LastScan = now;
      s.LastJunk = bytes;
    }
  });
}

}  // namespace

bool readIDs(service::Response& response, const service::Request& request, const Catalogue& catalogue,
             std::vector<std::string>& ids) {
  // decodeIDs has to run first, as it fills the list that empty() then tests. A missing "ids", a
  // null and an empty array all end here.
  if (!decodeIDs(request, ids) || ids.empty()) {
    ids.clear();
    service::writeErr(response, 400, "Pick at least one item.");
    return false;
  }
  // Ids that the catalogue does not know are not turned away: saveSelection passes over them, but
  // they stay in the list handed to the run.
  saveSelection(catalogue, ids);
  return true;
}

service::JobFunction runTargets(const Catalogue& catalogue, Mode mode, std::vector<std::string> ids) {
  return [&catalogue, mode, ids = std::move(ids)](service::Job& job) {
    std::optional<FreedSaver> saver;
    std::shared_ptr<PreviewStore> preview;
    if (mode == Mode::clean) {
      saver.emplace(job);
    } else {
      // From here until the run ends, shownTarget finds no store and answers 404.
      setPreview(nullptr);  // the last scan's list goes as this one begins
      preview = newPreview();
    }
    // The policy is passed as a function, so it can be asked again during the run. The keep rules
    // are read once, here, so a rule added meanwhile counts from the next run.
    RunResult run = runIDs(catalogue, mode, ids, savedPolicy, savedRules(catalogue), preview.get(), job.progress());
    // Published only after the run has filled it, so that no request reads a half-written list.
    if (preview) setPreview(preview);
    // The list of a cleaned target no longer matches the disk, so it is dropped for each requested
    // id, whatever the run's result was.
    if (auto shown = currentPreview(); shown && mode == Mode::clean)
      for (const std::string& id : ids) shown->drop(id);
    // The saver has to stop before the run is recorded; a later save would add bytes that
    // recordRun has already counted.
    recordRun(run, saver ? saver->stop() : 0);
    job.SetPhase("done");
    return service::JobOutcome{json::Json(run), ""};
  };
}

void handleTargets(service::Response& response, const service::Request&, const Catalogue& catalogue) {
  const std::map<std::string, bool> selected = service::savedState().snapshot().Selected;
  json::Json out = json::Json::array();
  for (const auto& target : catalogue.targets()) {
    if (!listed(target)) continue;
    json::Json item(target);
    auto saved = selected.find(target.ID);
    // The default applies to a target without a saved entry, such as one that joined the catalogue
    // after the last selection was saved.
    item["selected"] = saved != selected.end() ? saved->second : target.Default;
    out.push_back(std::move(item));
  }
  service::writeJSON(response, out);
}

void handleScan(service::Response& response, const service::Request& request, const Catalogue& catalogue) {
  handleRun(response, request, catalogue, Mode::scan);
}

void handleClean(service::Response& response, const service::Request& request, const Catalogue& catalogue) {
  handleRun(response, request, catalogue, Mode::clean);
}

namespace {

// An absent parameter leaves `out` at its default and counts as success. Otherwise the whole text
// must be a number: "12" passes, while "", "12x", "+5" and a value beyond 64 bits fail.
bool readInt(const std::optional<std::string>& text, std::int64_t& out) {
  if (!text) return true;
  const char* end = text->data() + text->size();
  auto [at, ec] = std::from_chars(text->data(), end, out);
  return ec == std::errc() && at == end;
}

// The page that the query asks for; false when it has answered 400.
bool readPage(service::Response& response, const service::Request& request, PageRequest& page) {
  const std::string sort = request.queryValue("sort").value_or("size");
  if (sort == "size")
    page.Sort = PreviewSort::size;
  else if (sort == "name")
    page.Sort = PreviewSort::name;
  else if (sort == "date")
    page.Sort = PreviewSort::date;
  else
    return service::writeErr(response, 400, "Sort by size, name or date."), false;
  page.Reverse = request.queryValue("reverse").value_or("0") == "1";
  // -1 means no group, whether the parameter is absent or sent as -1; page.Group is then left as
  // it was.
  std::int64_t group = -1;
  if (!readInt(request.queryValue("offset"), page.Offset) || page.Offset < 0 ||
      !readInt(request.queryValue("limit"), page.Limit) || page.Limit < 1 || page.Limit > 1000 ||
      !readInt(request.queryValue("group"), group) || group < -1 || group > std::numeric_limits<std::uint32_t>::max())
    return service::writeErr(response, 400, "Ask for an offset of 0 or more and 1 to 1000 rows."), false;
  // The range check above keeps this cast exact: 4294967296 would otherwise wrap to group 0.
  if (group >= 0) page.Group = static_cast<std::uint32_t>(group);
  return true;
}

// The target that the query's "target" names, with the preview of the last scan; nothing
// when it has answered.
struct Shown {
  const Target* target = nullptr;
  std::shared_ptr<PreviewStore> store;
};

std::optional<Shown> shownTarget(service::Response& response, const service::Request& request,
                                 const Catalogue& catalogue) {
  const Target* target = catalogue.find(request.queryValue("target").value_or(""));
  if (!target) return service::writeErr(response, 400, "Pick a cleanup item."), std::nullopt;
  // Fetched once and returned with the target, so the check and the later reading use the same
  // store even when a scan replaces it in between.
  auto store = currentPreview();
  const auto listed = store ? store->targets() : std::vector<std::string>{};
  if (std::find(listed.begin(), listed.end(), target->ID) == listed.end())
    return service::writeErr(response, 404, "Scan this item again to see its files."), std::nullopt;
  return Shown{target, std::move(store)};
}

bool keptSite(const SiteList& kept, const std::string& site) {
  return std::any_of(kept.begin(), kept.end(), [&](const std::string& k) { return siteKeeps(k, site); });
}

template <class Page>
void writePage(service::Response& response, const std::optional<Page>& page) {
  // An absent page gets the same 404 as a target without a preview, so a client handles both by
  // scanning again.
  if (!page) return service::writeErr(response, 404, "Scan this item again to see its files.");
  service::writeJSON(response, json::Json(*page));
}

void writeRules(service::Response& response, const service::State& state, const Catalogue& catalogue) {
  // Going through readKeepRules puts unreadable rules into the answer too, under "problems".
  service::writeJSON(response, json::Json(readKeepRules(state.Keep, catalogue)));
}

}  // namespace

void handleKeepList(service::Response& response, const service::Request&, const Catalogue& catalogue) {
  writeRules(response, service::savedState().snapshot(), catalogue);
}

void handleKeepAdd(service::Response& response, const service::Request& request, const Catalogue& catalogue) {
  json::Json body;
  if (!service::readJSON(request, body)) return service::writeErr(response, 400, "Give a path or a site to keep.");
  KeepCheck check = checkKeepRule(body, catalogue);
  if (!check.Rule) return service::writeErr(response, 400, check.Problem);
  // A site rule has an empty path and skips this test; checkKeepRule has already made sure that
  // its target is a browser's cookies.
  if (const Target* target = catalogue.find(check.Rule->Target); target && !check.Rule->Path.empty())
    if (std::string why = keepPathFits(*check.Rule, *target); !why.empty()) return service::writeErr(response, 400, why);
  // Saves the checked rule turned back into JSON, with its cleaned path, not the body as sent. The
  // duplicate test runs on the state being changed, not on an earlier snapshot, and a rule already
  // there is answered with the unchanged list.
  const service::State changed = service::savedState().update([rule = json::Json(*check.Rule)](service::State& s) {
    if (std::none_of(s.Keep.begin(), s.Keep.end(), [&](const json::Json& r) { return sameKeepRule(r, rule); }))
      s.Keep.push_back(rule);
  });
  writeRules(response, changed, catalogue);
}

void handleKeepRemove(service::Response& response, const service::Request& request, const Catalogue& catalogue) {
  json::Json body;
  // The rule is not checked against the catalogue, so one listed under "problems" can be removed
  // by sending it back as it was listed. Removing a rule that is not there is no error.
  const json::Json* rule = service::readJSON(request, body) ? json::member(body, "rule") : nullptr;
  if (!rule || rule->is_null()) return service::writeErr(response, 400, "Give the rule to remove.");
  const service::State changed = service::savedState().update([rule = *rule](service::State& s) {
    std::erase_if(s.Keep, [&](const json::Json& r) { return sameKeepRule(r, rule); });
  });
  writeRules(response, changed, catalogue);
}

void handleKeepSites(service::Response& response, const service::Request& request, const Catalogue& catalogue) {
  const Target* target = catalogue.find(request.queryValue("target").value_or(""));
  if (!target || !cookieBrowser(target->ID))
    return service::writeErr(response, 400, "Only a browser's cookies can keep sites.");
  // Reads the cookie files as they are now, so the listing needs no earlier scan.
  const SiteListing found = cookieSites(expandFiles(*target));
  const SiteList kept = Keeper(savedRules(catalogue), *target).sites();
  json::Json sites = json::Json::array();
  for (const SiteCount& site : found.Sites)
    sites.push_back({{"site", site.Site}, {"cookies", site.Cookies}, {"kept", keptSite(kept, site.Site)}});
  service::writeJSON(response, {{"target", target->ID}, {"sites", std::move(sites)}, {"unread", found.Unread}});
}

void handlePreview(service::Response& response, const service::Request&, const Catalogue& catalogue) {
  auto store = currentPreview();
  json::Json targets = json::Json::array();
  const KeepRules rules = savedRules(catalogue);
  for (const std::string& id : store ? store->targets() : std::vector<std::string>{}) {
    const Target* target = catalogue.find(id);
    // The Keeper is built from the rules saved now, so the totals can change after a scan without
    // a new one. An id that the catalogue or the store does not know is left out of the answer.
    auto summary = target ? store->summary(id, Keeper(rules, *target)) : std::nullopt;
    if (!summary) continue;
    json::Json item = {{"target", id}};
    item.update(json::Json(summary->Totals));
    targets.push_back(std::move(item));
  }
  service::writeJSON(response, {{"scan", store ? store->id() : ""}, {"targets", std::move(targets)}});
}

void handlePreviewTarget(service::Response& response, const service::Request& request, const Catalogue& catalogue) {
  auto shown = shownTarget(response, request, catalogue);
  if (!shown) return;
  writePage(response, shown->store->summary(shown->target->ID, Keeper(savedRules(catalogue), *shown->target)));
}

void handlePreviewFolders(service::Response& response, const service::Request& request, const Catalogue& catalogue) {
  PageRequest page;
  // The page is checked before the target, so a query that is wrong in both gets the answer about
  // the page.
  if (!readPage(response, request, page)) return;
  auto shown = shownTarget(response, request, catalogue);
  if (!shown) return;
  // The temporary Keeper lives until this whole statement ends, which covers both the lookup and
  // the writing of the page.
  writePage(response, shown->store->groups(shown->target->ID, page, Keeper(savedRules(catalogue), *shown->target)));
}

void handlePreviewFiles(service::Response& response, const service::Request& request, const Catalogue& catalogue) {
  PageRequest page;
  if (!readPage(response, request, page)) return;
  auto shown = shownTarget(response, request, catalogue);
  if (!shown) return;
  writePage(response, shown->store->files(shown->target->ID, page, Keeper(savedRules(catalogue), *shown->target)));
}

void handlePreviewBin(service::Response& response, const service::Request& request, const Catalogue&) {
  PageRequest page;
  if (!readPage(response, request, page)) return;
  auto items = platform::listRecycleBin();
  if (!items.ok()) return service::writeErr(response, 500, "The Recycle Bin could not be listed.");
  // The items and the totals come from two separate calls, so they can disagree when the bin
  // changes in between. No stored preview is involved.
  service::writeJSON(response, json::Json(recycleBinPage(std::move(items.value()), recycleBinInfo(), page)));
}

void reportKeepProblems(const Catalogue& catalogue) {
  // Binding the loop to a member of the returned KeepRules keeps that temporary alive until the
  // loop ends.
  for (const KeepProblem& problem : savedRules(catalogue).Problems)
    platform::writeStderr("Vantle ignores a keep rule of state.json, " + json::encodeJSON(problem.Rule) + ": " +
                          problem.Problem + "\n");
}

// Drops the slot's reference only; a request that is still reading holds its own, and the store
// goes with the last one.
void endPreview() { setPreview(nullptr); }

}  // namespace cleaner
