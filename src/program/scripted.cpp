/*
 * Carries out a run asked for on the command line and gives its exit status. Analysing a folder
 * and finding duplicates need neither the saved state nor the catalogue, so they branch off first;
 * listing, scanning and cleaning load the state, build the catalogue and pass it down by
 * reference. Each run has its whole result before it prints it, as JSON or as text. Results go to
 * standard output, problems and progress to standard error, so that redirected output holds only
 * the result.
 */
#include "program/scripted.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include "cleaner/cleaner.h"
#include "disk/disk.h"
#include "json/json.h"
#include "platform/system.h"
#include "platform/text.h"
#include "service/data_dir.h"
#include "service/state.h"
#include "program/scripted_duplicates.h"
#include "program/scripted_text.h"

namespace program {
namespace {

using cleaner::Catalogue;
using cleaner::RunResult;
using cleaner::Target;
using cleaner::TargetResult;
using json::Json;

// The keep rules saved in state.json, and those that cannot be read.
cleaner::KeepRules savedRules(const Catalogue& catalogue) {
  // Relies on loadState having run, which runScripted does before any path that leads here.
  return cleaner::readKeepRules(service::savedState().snapshot().Keep, catalogue);
}

// What a rule keeps, as the listing shows it.
std::string keptText(const cleaner::KeepRule& rule) { return rule.Site.empty() ? rule.Path : "site " + rule.Site; }

// Gives an empty string when there are no rules at all, so the listing then ends with the target
// table.
std::string rulesText(const cleaner::KeepRules& rules) {
  std::string out;
  if (!rules.Rules.empty()) {
    std::vector<std::array<std::string, 2>> rows;
    for (const auto& rule : rules.Rules) rows.push_back({rule.Target, keptText(rule)});
    out += "\nKeep rules\n" + table(rows, {false, false});
  }
  if (!rules.Problems.empty()) {
    std::vector<std::array<std::string, 2>> rows;
    for (const auto& problem : rules.Problems) rows.push_back({json::encodeJSON(problem.Rule), problem.Problem});
    out += "\nKeep rules ignored\n" + table(rows, {false, false});
  }
  return out;
}

int listTargets(const Catalogue& catalogue, bool json) {
  const cleaner::KeepRules rules = savedRules(catalogue);
  Json records = Json::array();
  std::vector<std::array<std::string, 4>> rows;
  for (const Target& target : catalogue.targets()) {
    bool available = cleaner::listed(target);
    Json record(target);
    record["available"] = available;
    Json kept = Json::array();
    for (const cleaner::KeepRule& rule : cleaner::Keeper(rules, target).rules()) {
      Json one(rule);
      // Redundant here, since the rule sits inside the record of its target.
      one.erase("target");
      kept.push_back(std::move(one));
    }
    // A target without rules has no "keep" field, so readers of the JSON have to allow for its
    // absence.
    if (!kept.empty()) record["keep"] = std::move(kept);
    records.push_back(std::move(record));
    std::vector<std::string> notes = {available ? "available" : "not available"};
    if (target.Default) notes.push_back("default");
    if (target.Admin) notes.push_back("needs admin");
    // Follows the notes as a sentence of its own: "available, default. " and then the warning.
    std::string warn = target.Warn.empty() ? "" : ". " + target.Warn;
    rows.push_back({target.ID, target.Name, std::string(cleaner::groupName(target.Group)), joined(notes, ", ") + warn});
  }
  platform::writeStdout(json ? json::encodeJSON(records) + "\n"
                             : table(rows, {false, false, false, false}) + rulesText(rules));
  return 0;
}

// The target an id names, its letter case aside.
const Target* findID(const Catalogue& catalogue, const std::string& id) {
  for (const Target& target : catalogue.targets())
    if (platform::equalFold(target.ID, id)) return &target;
  return nullptr;
}

// "all": every listed target chosen by default that this user can clean. Without
// administrator rights the targets that need them are left out, saying so once, so that
// a standard user's weekly run ends well when all else does.
std::vector<std::string> allIDs(const Catalogue& catalogue) {
  const bool elevated = platform::isElevated();
  std::vector<std::string> ids, left;
  for (const Target& target : catalogue.targets()) {
    // A target dropped here goes unmentioned; only those left out for lack of rights are named.
    if (!target.Default || !cleaner::listed(target)) continue;
    if (target.Admin && !elevated) left.push_back(target.Name);
    else ids.push_back(target.ID);
  }
  if (!left.empty())
    platform::writeStderr("Left out, as they need administrator rights: " + joined(left, ", ") + ".\n");
  return ids;
}

// The ids of -scan or -clean, in the order given, as the catalogue spells them. False,
// having said why, when an id names no target.
bool pickIDs(const Catalogue& catalogue, const std::string& text, std::vector<std::string>& ids) {
  // The text has to be "all" as a whole; in "all,recycle" the word is looked up as an id. The
  // resulting list may be empty, which still counts as success.
  if (platform::equalFold(text, "all")) {
    ids = allIDs(catalogue);
    return true;
  }
  for (std::size_t start = 0;;) {
    // Without a further comma, npos is capped to the text's length, which marks the last piece.
    // For "user-temp, recycle" the first round takes 0 to 9 and the second 10 to 18, where the
    // loop ends.
    std::size_t comma = std::min(text.find(',', start), text.size());
    std::string id = text.substr(start, comma - start);
    // For a piece that is empty or all blanks, npos erases everything here, and npos + 1 wraps to
    // 0 in the next line. The empty id is then looked up like any other.
    id.erase(0, id.find_first_not_of(' '));
    id.erase(id.find_last_not_of(' ') + 1);
    const Target* target = findID(catalogue, id);
    if (!target) {
      platform::writeStderr("No cleanup target has the id \"" + id + "\"; vantle -list shows them.\n");
      return false;
    }
    // Repeats are not filtered: an id given twice goes in twice.
    ids.push_back(target->ID);
    if (comma == text.size()) return true;
    start = comma + 1;
  }
}

std::string report(const RunResult& run) {
  std::vector<std::array<std::string, 4>> rows;
  for (const TargetResult& item : run.Items) {
    std::vector<std::string> notes;
    // Only what applies is noted, so a target without incidents has an empty last column.
    if (item.Skipped > 0) notes.push_back(grouped(item.Skipped) + " skipped");
    if (item.Denied) notes.push_back("access denied");
    if (item.Kept > 0) notes.push_back(grouped(item.Kept) + " kept");
    if (!item.Note.empty()) notes.push_back(item.Note);
    rows.push_back({item.Name, sizeText(item.Bytes), filesText(item.Files), joined(notes, ", ")});
  }
  // The parts make a closing line such as "Freed 1.50 GB in 1,234 files. 2 files could not be
  // deleted."
  std::vector<std::string> total = {run.Clean ? "Freed" : "Found", sizeText(run.Bytes), "in", filesText(run.Files) + "."};
  // A scan deletes nothing: what it skipped are folders it could not look into.
  if (run.Skipped > 0)
    total.push_back(run.Clean ? filesText(run.Skipped) + " could not be deleted." : grouped(run.Skipped) + " skipped.");
  return table(rows, {false, true, true, false}) + joined(total, " ") + "\n";
}

int runOver(const Catalogue& catalogue, bool clean, const std::string& idText, bool json) {
  std::vector<std::string> ids;
  // The ids are checked before the lock is asked for, so a mistyped one is reported as such even
  // while another process cleans.
  if (!pickIDs(catalogue, idText, ids)) return statusBadInput;
  // Declared outside the block below so that a clean holds it until the function returns, past the
  // run and its report. A scan takes no lock.
  platform::FileLock lock;
  if (clean) {
    const std::string data = service::dataDir();
    auto held = cleaner::lockCleaning(data);
    // Busy has a status of its own, so a script can tell it from a lock that failed for another
    // reason.
    if (held.error.code == platform::Errc::busy) {
      platform::writeStderr("Vantle is already busy.\n");
      return statusBusy;
    }
    if (!held.ok()) {
      platform::writeStderr(cleaner::cleanLockProblem(held.error, data) + "\n");
      return statusIncomplete;
    }
    lock = std::move(held.value());
  }
  // Nothing here changes the preference or the rules: they are the ones loaded at the start.
  const cleaner::AgePolicy policy{service::savedState().snapshot().OldTempOnly};
  const cleaner::KeepRules rules = savedRules(catalogue);
  // An unreadable rule is reported but does not stop the run.
  for (const auto& problem : rules.Problems)
    platform::writeStderr("Vantle ignores a keep rule of state.json, " + json::encodeJSON(problem.Rule) + ": " +
                          problem.Problem + "\n");
  RunResult run;
  {
    // Lives only for this block: its destructor wipes the progress line before the report is
    // printed.
    ProgressLine progress;
    run = cleaner::runIDs(catalogue, clean ? cleaner::Mode::clean : cleaner::Mode::scan, ids,
                          [policy] { return policy; }, rules, nullptr, progress.sink());
  }
  platform::writeStdout(json ? json::encodeJSON(Json(run)) + "\n" : report(run));
  bool denied = std::any_of(run.Items.begin(), run.Items.end(), [](const TargetResult& i) { return i.Denied; });
  // One denied target or skipped item is enough for a non-zero status, though the report is
  // printed in full. Files held back by a keep rule do not count.
  return denied || run.Skipped > 0 ? statusIncomplete : 0;
}

// Sizes and counts of one list of the analysis, each entry named by `label`; nothing
// for an empty list.
template <class Entry, class Label>
std::string listSection(const std::string& title, const std::vector<Entry>& list, Label label) {
  if (list.empty()) return "";
  std::vector<std::array<std::string, 3>> rows;
  for (const Entry& e : list) rows.push_back({std::string(label(e)), sizeText(e.Size), filesText(e.Files)});
  return "\n" + title + "\n" + table(rows, {false, true, true});
}

std::string analysisReport(const disk::DiskResult& r) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f s", static_cast<double>(r.Elapsed) / 1000);
  // Reads as one sentence, such as "C:\Data: 12.0 GB in 3,400 files, 1 locked folder skipped, 1.5
  // s." The parts bring their own commas, as they are joined with spaces only.
  std::vector<std::string> head = {r.Root + ":", sizeText(r.Total), "in", filesText(r.Files) + ","};
  if (r.Denied > 0)
    head.push_back(grouped(r.Denied) + (r.Denied == 1 ? " locked folder" : " locked folders") + " skipped,");
  head.push_back(std::string(seconds) + ".");
  std::string out = joined(head, " ") + "\n" +
                    listSection("Folders", r.Children, [](const disk::DiskEntry& e) { return e.Name; }) +
                    listSection("File types", r.Types, [](const disk::TypeStat& t) { return t.Type; });
  if (!r.Biggest.empty()) {
    std::vector<std::array<std::string, 3>> rows;
    for (const disk::BigFile& f : r.Biggest) rows.push_back({sizeText(f.Size), f.Path, f.Protected ? "system file" : ""});
    out += "\nLargest files\n" + table(rows, {true, false, false});
  }
  return out;
}

int analyseFolder(const std::string& path, std::optional<std::int64_t> top, bool json) {
  if (int status = checkFolderArgument("-analyse", path)) return status;
  std::optional<disk::DiskResult> result;
  {
    ProgressLine progress;
    result = disk::analyse(path, disk::protection(service::dataDir()), progress.sink());
  }
  if (!result) {
    platform::writeStderr(folderProblem(path) + "\n");
    return statusIncomplete;
  }
  // Keeps the leading entries, so both lists have to arrive with the largest first. The totals and
  // the file types stay complete, and the cut applies to the JSON as well. parseFlags has refused
  // values below 1.
  if (top) {
    const auto keep = static_cast<std::size_t>(*top);
    if (result->Children.size() > keep) result->Children.resize(keep);
    if (result->Biggest.size() > keep) result->Biggest.resize(keep);
  }
  platform::writeStdout(json ? json::encodeJSON(Json(*result)) + "\n" : analysisReport(*result));
  // Locked folders are mentioned in the report but leave the status at 0.
  return 0;
}

}  // namespace

// The same five ways to run that checkCombination counts, which lets at most one of them through.
bool scripted(const Flags& flags) {
  return flags.list || flags.scan || flags.clean || flags.analyse || flags.duplicates;
}

int runScripted(const Flags& flags) {
  if (flags.analyse) return analyseFolder(*flags.analyse, flags.top, flags.json);
  if (flags.duplicates) return findDuplicates(*flags.duplicates, flags.min, flags.json);
  service::loadState();  // for the preference the runs follow; nothing here saves it
  const Catalogue catalogue = cleaner::buildCatalogue();
  if (flags.list) return listTargets(catalogue, flags.json);
  bool clean = flags.clean.has_value();
  // Only -clean or -scan can be left here, so without the one the other is dereferenced. That
  // holds only if scripted(flags) was true.
  return runOver(catalogue, clean, clean ? *flags.clean : *flags.scan, flags.json);
}

}  // namespace program
