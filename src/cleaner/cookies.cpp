/*
 * Counts or removes the cookies in Chromium and Firefox SQLite databases, sparing those of chosen
 * sites. processCookieTarget splits a target's files into databases and leftover journals, checks
 * once whether the browser runs, and passes the databases it may open to processCookieStore. That
 * recognises the layout, reads all rows, counts them and, in a clean, deletes the unkept ones in
 * one transaction. readSiteKeep and keptSites turn saved rules into the site list that siteKeeps
 * tests hosts against, and cookieSites reads the same databases to list their sites.
 */
#include "cleaner/cookies.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <unordered_map>

#include "platform/database.h"
#include "platform/system.h"
#include "platform/text.h"

namespace cleaner {

namespace {

using namespace std::chrono_literals;

// A browser writing at this moment still counts as holding its database.
constexpr auto busyWait = 100ms;

// SQLite's rollback journal, its write-ahead log and that log's shared-memory index.
constexpr std::string_view journalSuffixes[] = {"-journal", "-wal", "-shm"};

// How a browser lays out its cookies: the table, the host column, and the bytes of a row.
struct Layout {
  // All three strings are pasted into SQL text, so they must stay constants of this file and never
  // come from input.
  std::string_view table;
  std::string_view host;
  std::string_view bytes;
};

// The cast to BLOB makes length count bytes, not characters, and ifnull keeps one NULL from
// turning the whole sum into NULL. A 3-byte name, an empty value and a 16-byte encrypted value
// give 3 + 0 + 16 = 19.
constexpr Layout chromium{"cookies", "host_key",
                          "ifnull(length(CAST(name AS BLOB)), 0) + ifnull(length(CAST(value AS BLOB)), 0)"
                          " + ifnull(length(encrypted_value), 0)"};
constexpr Layout firefox{"moz_cookies", "host",
                         "ifnull(length(CAST(name AS BLOB)), 0) + ifnull(length(CAST(value AS BLOB)), 0)"};

struct Row {
  std::int64_t id = 0;
  std::string host;
  std::int64_t bytes = 0;
};

// A failure of the library turned into the store's outcome: a lock is the browser's.
StoreResult leftAsItWas(StoreResult result, StoreOutcome outcome, const platform::Error& e) {
  // A busy database is reported as held whatever outcome the caller passed, so the user is told to
  // close the browser.
  result.Outcome = e.code == platform::Errc::busy ? StoreOutcome::held : outcome;
  result.Error = e.text;
  // Rows may have been counted before the failure: if 40 were counted and the commit then fails,
  // nothing is gone and the result must say 0.
  result.Cookies = result.Bytes = result.Kept = 0;
  return result;
}

// Gathers every table name before choosing, so the order of the tables in the file does not
// matter. Neither table present is an error, which processCookieStore reports as unreadable.
platform::Result<Layout> layoutOf(const platform::Database& db) {
  auto tables = platform::prepare(db, "SELECT name FROM sqlite_master WHERE type = 'table'");
  if (!tables.ok()) return platform::fail<Layout>(tables.error);
  std::set<std::string> names;
  for (;;) {
    auto row = tables.value().step();
    if (!row.ok()) return platform::fail<Layout>(row.error);
    if (!row.value()) break;
    names.insert(tables.value().text(0));
  }
  for (const Layout& layout : {chromium, firefox})
    if (names.count(std::string(layout.table))) return {layout, {}};
  return platform::fail<Layout>(platform::makeError(platform::Errc::other, "no cookie table"));
}

// On an error the rows read so far stay in out, so callers must drop them; both do.
platform::Error readRows(const platform::Database& db, const Layout& layout, std::vector<Row>& out) {
  auto query = platform::prepare(db, "SELECT rowid, " + std::string(layout.host) + ", " + std::string(layout.bytes) +
                                         " FROM " + std::string(layout.table));
  if (!query.ok()) return query.error;
  for (;;) {
    auto row = query.value().step();
    if (!row.ok()) return row.error;
    if (!row.value()) return {};
    out.push_back({query.value().integer(0), query.value().text(1), query.value().integer(2)});
  }
}

// The layout and every cookie of an open database.
platform::Result<Layout> readCookies(const platform::Database& db, std::vector<Row>& rows) {
  auto layout = layoutOf(db);
  if (!layout.ok()) return layout;
  if (auto e = readRows(db, layout.value(), rows)) return platform::fail<Layout>(e);
  return layout;
}

// An empty list keeps nothing, so every cookie counts as one to remove.
bool kept(const SiteList& keep, std::string_view host) {
  return std::any_of(keep.begin(), keep.end(), [&](const std::string& site) { return siteKeeps(site, host); });
}

// Needs an open transaction: an error returns at once with earlier rows already deleted, and only
// the rollback brings them back.
platform::Error removeRows(const platform::Database& db, const Layout& layout, const std::vector<Row>& rows,
                           const SiteList& keep) {
  auto remove = platform::prepare(db, "DELETE FROM " + std::string(layout.table) + " WHERE rowid = ?");
  if (!remove.ok()) return remove.error;
  for (const Row& row : rows) {
    if (kept(keep, row.host)) continue;
    if (auto e = remove.value().bind(1, row.id)) return e;
    auto step = remove.value().step();
    if (!step.ok()) return step.error;
    // Nothing else writes while the transaction holds the database.
    if (remove.value().changes() != 1) return platform::makeError(platform::Errc::other, "a cookie changed meanwhile");
    // SQLite takes new bindings for a stepped statement only after a reset.
    if (auto e = remove.value().reset()) return e;
  }
  return {};
}

// Rolls back whatever the transaction has done unless it was committed.
struct Transaction {
  const platform::Database& db;
  ~Transaction() {
    if (platform::inTransaction(db)) (void)platform::execSql(db, "ROLLBACK");  // closing rolls back too
  }
};

// Strips the leading dot of a domain cookie's host and lower-cases it.
std::string siteOfHost(std::string_view host) {
  if (host.starts_with('.')) host.remove_prefix(1);
  return platform::lowerCase(host);
}

// An empty text means there is nothing to tell the user.
std::string noteFor(const Browser& browser, StoreOutcome outcome) {
  const std::string name(browser.Name);
  switch (outcome) {
    case StoreOutcome::done: return {};
    case StoreOutcome::held: return "Close " + name + " first.";
    case StoreOutcome::unreadable: return name + "'s cookie database could not be read.";
    case StoreOutcome::failed: return name + "'s cookies could not be changed; they are as they were.";
  }
  return {};
}

// Whether the browser runs; when the processes cannot be listed it may, and so it does.
bool browserRuns(const Browser& browser) {
  auto processes = platform::runningProcesses();
  return !processes.ok() || runsOutsideUs(processes.value(), browser.Image, platform::processId());
}

}  // namespace

// Suffixes match in any letter case, and a path that is only a suffix names no database. The
// result is a view into the given path, so that string must outlive it.
std::optional<std::string_view> cookieDatabaseOf(std::string_view path) {
  for (std::string_view suffix : journalSuffixes)
    if (path.size() > suffix.size() && platform::equalFold(path.substr(path.size() - suffix.size()), suffix))
      return path.substr(0, path.size() - suffix.size());
  return std::nullopt;
}

// " .Example.com " gives "example.com", while "..example.com" still starts with a dot after one is
// dropped and is refused.
std::optional<std::string> siteName(std::string_view text) {
  std::string site = platform::lowerCase(platform::trimSpace(text));
  if (site.starts_with('.')) site.erase(0, 1);
  if (site.empty() || site.front() == '.' || site.back() == '.' || site.find("..") != std::string::npos)
    return std::nullopt;
  // The colon and brackets admit IPv6 hosts such as "[::1]". Bytes outside ASCII are refused, so
  // an international name must come in its "xn--" form.
  const auto hostChar = [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_' || c == ':' ||
           c == '[' || c == ']';
  };
  if (!std::all_of(site.begin(), site.end(), hostChar)) return std::nullopt;
  return site;
}

bool siteKeeps(std::string_view site, std::string_view host) {
  // Otherwise an empty site would equal the empty host of a cookie without one.
  if (site.empty()) return false;
  const std::string h = siteOfHost(host);
  return h == site || (h.size() > site.size() && h.ends_with(site) && h[h.size() - site.size() - 1] == '.');
}

std::optional<SiteKeep> readSiteKeep(const json::Json& rule) {
  if (!rule.is_object()) return std::nullopt;
  const json::Json* target = json::member(rule, "target");
  const json::Json* site = json::member(rule, "site");
  if (!target || !site || !target->is_string() || !site->is_string()) return std::nullopt;
  std::string id = target->get<std::string>();
  auto name = siteName(site->get<std::string>());
  if (!name || !cookieBrowser(id)) return std::nullopt;
  return SiteKeep{std::move(id), std::move(*name)};
}

// The set does both the sorting and the dropping of duplicates. Target ids are compared exactly,
// letter case included.
SiteList keptSites(const std::vector<SiteKeep>& rules, std::string_view target) {
  std::set<std::string> sites;
  for (const SiteKeep& rule : rules)
    if (rule.Target == target) sites.insert(rule.Site);
  return SiteList(sites.begin(), sites.end());
}

StoreResult processCookieStore(const std::string& path, const SiteList& keep, Mode mode) {
  StoreResult result;
  result.Path = path;
  auto db = platform::openDatabase(path, platform::DbOpen::existing, busyWait);
  if (!db.ok()) {
    if (db.error.code == platform::Errc::notFound) return result;
    return leftAsItWas(std::move(result), StoreOutcome::unreadable, db.error);
  }
  // What goes is overwritten in the file, not only unlinked from its pages. The
  // transaction is taken before anything is read, so that what is counted is what goes.
  if (mode == Mode::clean)
    if (auto e = platform::execSql(db.value(), "PRAGMA secure_delete = ON; BEGIN IMMEDIATE"))
      return leftAsItWas(std::move(result), StoreOutcome::unreadable, e);
  // Declared after db so that it is destroyed first, while the connection is still open. A scan
  // begins no transaction, so there is nothing to roll back.
  Transaction transaction{db.value()};
  std::vector<Row> rows;
  auto layout = readCookies(db.value(), rows);
  if (!layout.ok()) return leftAsItWas(std::move(result), StoreOutcome::unreadable, layout.error);
  for (const Row& row : rows) {
    // removeRows applies the same test to the same rows, so after a clean this count equals the
    // rows deleted.
    if (kept(keep, row.host)) {
      ++result.Kept;
      continue;
    }
    ++result.Cookies;
    result.Bytes += row.bytes;
  }
  if (mode == Mode::scan) return result;
  if (auto e = removeRows(db.value(), layout.value(), rows, keep))
    return leftAsItWas(std::move(result), StoreOutcome::failed, e);
  if (auto e = platform::execSql(db.value(), "COMMIT")) return leftAsItWas(std::move(result), StoreOutcome::failed, e);
  return result;
}

// Adds up hosts over all databases: two cookies of ".example.com" in one profile and three of
// "example.com" in another give 5 for "example.com". Sub-domains are listed apart, and a database
// that is gone does not count as unread.
SiteListing cookieSites(const files::PathList& files) {
  SiteListing out;
  std::map<std::string, std::int64_t> counts;
  for (const std::string& store : splitCookieFiles(files).Stores) {
    auto db = platform::openDatabase(store, platform::DbOpen::existing, busyWait);
    std::vector<Row> rows;
    if (!db.ok() || !readCookies(db.value(), rows).ok()) {
      if (db.error.code != platform::Errc::notFound) ++out.Unread;
      continue;
    }
    for (const Row& row : rows) ++counts[siteOfHost(row.host)];
  }
  for (auto& [site, cookies] : counts) out.Sites.push_back({site, cookies});
  return out;
}

// Takes two passes, so a journal listed before its database still finds it. A journal whose
// database is present goes into neither list, since SQLite looks after it.
CookieFiles splitCookieFiles(const files::PathList& files) {
  CookieFiles out;
  std::set<std::string> stores;
  for (const std::string& path : files)
    if (!cookieDatabaseOf(path)) {
      out.Stores.push_back(path);
      stores.insert(platform::lowerCase(path));
    }
  for (const std::string& path : files)
    if (auto database = cookieDatabaseOf(path); database && !stores.count(platform::lowerCase(*database)))
      out.Rest.push_back(path);
  return out;
}

// Climbs from each matching process through its parents: with self 10, a browser 30 started by 20,
// itself started by 10, is ours. If 20 has ended, the chain breaks and 30 counts as outside.
bool runsOutsideUs(const std::vector<platform::RunningProcess>& processes, std::string_view image,
                   std::int64_t self) {
  std::unordered_map<std::int64_t, std::int64_t> parents;
  for (const auto& p : processes) parents.emplace(p.id, p.parent);
  const auto ours = [&](std::int64_t id) {
    // A chain longer than the list has a loop (ids reused): not ours.
    for (size_t steps = 0; steps <= processes.size(); ++steps) {
      if (id == self) return true;
      auto up = parents.find(id);
      if (up == parents.end() || up->second == id) return false;
      id = up->second;
    }
    return false;
  };
  return std::any_of(processes.begin(), processes.end(),
                     [&](const auto& p) { return platform::equalFold(p.image, image) && !ours(p.id); });
}

CookieTargetResult processCookieTarget(const files::PathList& files, const Browser& browser, const SiteList& keep,
                                       Mode mode, const files::Progress& progress) {
  CookieTargetResult out;
  CookieFiles split = splitCookieFiles(files);
  out.Rest = std::move(split.Rest);
  const bool running = browserRuns(browser);
  // Several databases often share one outcome, so each sentence enters the note once.
  std::set<std::string> notes;
  const auto note = [&](StoreOutcome outcome) {
    std::string text = noteFor(browser, outcome);
    if (text.empty() || !notes.insert(text).second) return;
    out.Note += (out.Note.empty() ? "" : " ") + text;
  };
  for (const std::string& path : split.Stores) {
    StoreResult store;
    // The databases of a running browser are not even opened in a clean.
    if (running && mode == Mode::clean) {
      store.Path = path;
      store.Outcome = StoreOutcome::held;
    } else {
      store = processCookieStore(path, keep, mode);
    }
    if (store.Outcome == StoreOutcome::done) {
      out.Cookies += store.Cookies;
      out.Bytes += store.Bytes;
      progress.files.fetch_add(store.Cookies, std::memory_order_relaxed);
      progress.bytes.fetch_add(store.Bytes, std::memory_order_relaxed);
      // Set after the counts are added, so a held store can carry cookies without raising Skipped,
      // and the note still asks to close the browser.
      if (running) store.Outcome = StoreOutcome::held;  // counted, but a clean would leave it now
    } else {
      ++out.Skipped;
    }
    note(store.Outcome);
    out.Stores.push_back(std::move(store));
  }
  return out;
}

}  // namespace cleaner
