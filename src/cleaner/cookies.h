#pragma once
// Cookie databases changed in place: every cookie goes but those of the sites the user
// keeps. Chromium's Cookies (table cookies, column host_key) and Firefox's cookies.sqlite
// (table moz_cookies, column host) are SQLite databases; their journal files (-journal,
// -wal, -shm) are SQLite's to use, never deleted beside a database that is changed.
//
// The engine's hook, for a browser's cookie target whose keep rules name sites (without
// sites the target's files are deleted, as for any "files" target):
//
//   CookieTargetResult r = processCookieTarget(expandFiles(target), *cookieBrowser(target.ID),
//                                              sites, mode, progress);
//   result.Files += r.Cookies; result.Bytes += r.Bytes; result.Skipped += r.Skipped;
//   then r.Rest is processed as the files of a "files" target; r.Note is for the user.
//
// The progress counters are fed already, a database at a time. A cookie counts as a file;
// its bytes are those of its name and value (Chromium's encrypted value too). The database
// file does not shrink: what is removed is overwritten with zeros (secure_delete) and its
// pages are reused by the browser.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json.h"
#include "files/known_folders.h"
#include "files/progress.h"
#include "cleaner/browsers.h"
#include "cleaner/engine.h"
#include "platform/processes.h"

namespace cleaner {

// Site names: lower case, no leading dot ("example.com"). A site keeps its own cookies and
// those of its sub-domains.
using SiteList = std::vector<std::string>;

// The site name a user's text gives: trimmed, lower-cased, one leading "." dropped.
// Nothing for a text that is no host name (empty, spaces, "/", "..", a dot at an end).
std::optional<std::string> siteName(std::string_view text);

// Whether a cookie's host (".example.com" or "www.example.com") is the site or lies below it.
bool siteKeeps(std::string_view site, std::string_view host);

// A rule of the saved "keep" list that keeps a site's cookies: {"target":ID,"site":NAME}.
struct SiteKeep {
  std::string Target;  // a browser's cookie target id, such as "chrome-cookies"
  std::string Site;    // as siteName gives it
};

// The rule, when it is one: an object whose "target" is a browser's cookie target id and
// whose "site" is a site name. Nothing for any other rule.
std::optional<SiteKeep> readSiteKeep(const json::Json& rule);

// The sites the rules keep for the target, sorted, each once.
SiteList keptSites(const std::vector<SiteKeep>& rules, std::string_view target);

enum class StoreOutcome {
  done,        // counted (scan) or changed (clean)
  held,        // the browser has it open or locked: left as it was
  unreadable,  // not a cookie database this knows, or not readable: left as it was
  failed,      // the change failed and was rolled back: left as it was
};

struct StoreResult {
  std::string Path;
  StoreOutcome Outcome = StoreOutcome::done;
  std::int64_t Cookies = 0;  // scan: that would go; clean: removed
  std::int64_t Bytes = 0;    // of those cookies' names and values
  std::int64_t Kept = 0;     // the cookies of the kept sites
  std::string Error;         // why it was left as it was, in the library's words
};

// One cookie database, by its path. A scan counts; a clean removes every cookie of the
// sites not kept in one transaction, rolled back on any failure. A database that is gone
// is done with nothing in it.
StoreResult processCookieStore(const std::string& path, const SiteList& keep, Mode mode);

struct SiteCount {
  std::string Site;  // a cookie's host without its leading dot, lower case
  std::int64_t Cookies = 0;
};

struct SiteListing {
  std::vector<SiteCount> Sites;  // sorted by name, each once
  std::int64_t Unread = 0;       // databases that could not be read (the browser holds them)
};

// The sites of the cookie databases among a cookie target's files, for picking.
SiteListing cookieSites(const files::PathList& files);

// The database whose journal file the path names; nothing for any other file.
std::optional<std::string_view> cookieDatabaseOf(std::string_view path);

// A cookie target's files split into its databases and the rest: a journal file (-journal,
// -wal, -shm) belongs to the database beside it when that is among the files too.
struct CookieFiles {
  files::PathList Stores;
  files::PathList Rest;  // journal files without their database
};
CookieFiles splitCookieFiles(const files::PathList& files);

// Whether a process of the image runs that is not this process or started by it (the app
// window's browser is, and holds no cookie database of the user's). A process whose
// parent has ended counts as not started by it.
bool runsOutsideUs(const std::vector<platform::RunningProcess>& processes, std::string_view image,
                   std::int64_t self);

struct CookieTargetResult {
  std::int64_t Cookies = 0;  // found, or removed
  std::int64_t Bytes = 0;
  std::int64_t Skipped = 0;  // databases left as they were
  std::vector<StoreResult> Stores;
  files::PathList Rest;  // for the engine to process as plain files
  // For the user: "Close Chrome first." when the browser held a database; empty when all
  // went well.
  std::string Note;
};

// The hook: every database among the files, with the browser's processes checked first
// (a clean leaves every database of a browser that runs, or when that cannot be told).
// A scan still counts a browser's databases that it can read while the browser runs.
CookieTargetResult processCookieTarget(const files::PathList& files, const Browser& browser, const SiteList& keep,
                                       Mode mode, const files::Progress& progress);

}  // namespace cleaner
