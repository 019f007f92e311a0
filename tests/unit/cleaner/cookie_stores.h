/*
 * Builds small cookie databases for either browser and reads them back, so that tests can run
 * against real SQLite files. makeStore creates the folder, opens the file, runs the browser's
 * schema and passes the cookies to addCookies; cookiesIn and fileBytes then show what is left
 * after the code under test has run. Errors go through ok() or a gtest expectation, which record a
 * failure but do not stop the test, so callers still have to look at the result.
 */
#pragma once
// Real cookie databases as the browsers write them: Chromium's Cookies (a rollback
// journal) and Firefox's cookies.sqlite (WAL), with their tables as the browsers lay
// them out, made with SQLite.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/database.h"
#include "platform/path.h"
#include "support/fixture.h"

namespace cleaner::test {

// Selects the schema, the insert statement and the query together; a store has to be read with the
// same value it was made with.
enum class Browsers { chromium, firefox };

struct Cookie {
  std::string host;  // as the browser stores it: ".example.com" for a domain cookie
  std::string name;
  std::string value;
};

// chromiumInsert names no columns, so a column added, removed or moved here needs the same change
// there. The unique index also limits test data: the insert varies only host, name and value, so
// two cookies with the same host and name collide and the second insert fails.
inline const char* chromiumSchema = R"(
CREATE TABLE meta(key LONGVARCHAR NOT NULL UNIQUE PRIMARY KEY, value LONGVARCHAR);
INSERT INTO meta VALUES ('version', '24'), ('last_compatible_version', '24');
CREATE TABLE cookies(creation_utc INTEGER NOT NULL, host_key TEXT NOT NULL, top_frame_site_key TEXT NOT NULL,
  name TEXT NOT NULL, value TEXT NOT NULL, encrypted_value BLOB NOT NULL, path TEXT NOT NULL,
  expires_utc INTEGER NOT NULL, is_secure INTEGER NOT NULL, is_httponly INTEGER NOT NULL,
  last_access_utc INTEGER NOT NULL, has_expires INTEGER NOT NULL, is_persistent INTEGER NOT NULL,
  priority INTEGER NOT NULL, samesite INTEGER NOT NULL, source_scheme INTEGER NOT NULL,
  source_port INTEGER NOT NULL, last_update_utc INTEGER NOT NULL, source_type INTEGER NOT NULL,
  has_cross_site_ancestor INTEGER NOT NULL);
CREATE UNIQUE INDEX cookies_unique_index ON cookies(host_key, top_frame_site_key, has_cross_site_ancestor, name,
  path, source_scheme, source_port);
)";

// The WAL setting is stored in the database file, so later connections use it too. The unique
// constraint refuses two cookies with the same name and host, as path and originAttributes do not
// vary here.
inline const char* firefoxSchema = R"(
PRAGMA journal_mode = WAL;
PRAGMA user_version = 16;
CREATE TABLE moz_cookies(id INTEGER PRIMARY KEY, originAttributes TEXT NOT NULL DEFAULT '', name TEXT,
  value TEXT, host TEXT, path TEXT, expiry INTEGER, lastAccessed INTEGER, creationTime INTEGER,
  isSecure INTEGER, isHttpOnly INTEGER, inBrowserElement INTEGER DEFAULT 0, sameSite INTEGER DEFAULT 0,
  rawSameSite INTEGER DEFAULT 0, schemeMap INTEGER DEFAULT 0, isPartitionedAttributeSet INTEGER DEFAULT 0,
  CONSTRAINT moz_uniqueid UNIQUE (name, host, path, originAttributes));
)";

// Chromium keeps the value encrypted ("v10" and the cipher text) and the plain one empty.
inline const char* chromiumInsert =
    "INSERT INTO cookies VALUES (13300000000000000, ?, '', ?, '', CAST(('v10' || ?) AS BLOB), '/',"
    " 13400000000000000, 1, 0, 13300000000000000, 1, 1, 1, 0, 2, 443, 13300000000000000, 0, 0)";
// The placeholders run name, value, host, where Chromium's run host, name, value; addCookies
// depends on both orders.
inline const char* firefoxInsert =
    "INSERT INTO moz_cookies (name, value, host, path, expiry, lastAccessed, creationTime, isSecure, isHttpOnly)"
    " VALUES (?, ?, ?, '/', 1900000000, 1700000000000000, 1700000000000000, 1, 0)";

inline bool ok(const platform::Error& e, const std::string& what) {
  // An Error converts to true when there is one, so a result of true here means success and calls
  // can be chained with &&.
  if (!e) return true;
  ADD_FAILURE() << what << ": " << e.text;
  return false;
}

inline platform::Database openStore(const std::string& path) {
  auto db = platform::openDatabase(path, platform::DbOpen::create);
  EXPECT_TRUE(db.ok()) << path << ": " << db.error.text;
  // A failed open is recorded above but still returns a Database, so the caller has to check
  // valid(), as makeStore does.
  return std::move(db.value());
}

// Prepares the insert once and reuses it for all cookies. No transaction is opened here, so
// cookies added before a failure stay in the database.
inline bool addCookies(const platform::Database& db, Browsers browser, const std::vector<Cookie>& cookies) {
  auto insert = platform::prepare(db, browser == Browsers::chromium ? chromiumInsert : firefoxInsert);
  if (!ok(insert.error, "prepare")) return false;
  for (const Cookie& c : cookies) {
    const bool chromium = browser == Browsers::chromium;
    // Puts the three texts in placeholder order. The cookie {".a.com", "sid", "1"} is bound as
    // .a.com, sid, 1 for Chromium and as sid, 1, .a.com for Firefox. Placeholders count from 1,
    // hence i + 1 below.
    const std::string* order[] = {chromium ? &c.host : &c.name, chromium ? &c.name : &c.value,
                                  chromium ? &c.value : &c.host};
    for (int i = 0; i < 3; ++i)
      if (!ok(insert.value().bind(i + 1, *order[i]), "bind")) return false;
    auto step = insert.value().step();
    // SQLite refuses new bindings on a statement that has been stepped and not reset, so the next
    // cookie depends on this reset.
    if (!ok(step.error, "insert " + c.host) || !ok(insert.value().reset(), "reset")) return false;
  }
  return true;
}

// Makes the database at path (its folders too) holding the cookies.
inline bool makeStore(const std::string& path, Browsers browser, const std::vector<Cookie>& cookies) {
  if (!testsupport::makeDir(platform::dirName(path))) return false;
  platform::Database db = openStore(path);
  // Each part runs only if the one before succeeded. The path must not hold a store already,
  // because the schemas create their tables unconditionally and would fail.
  return db.valid() && ok(platform::execSql(db, browser == Browsers::chromium ? chromiumSchema : firefoxSchema),
                          "schema") &&
         addCookies(db, browser, cookies);
}

// Every cookie of the database as "host name", sorted.
inline std::vector<std::string> cookiesIn(const std::string& path, Browsers browser) {
  std::vector<std::string> out;
  // Opens without creating, so a database that the code under test removed shows as a failure and
  // not as an empty list.
  auto db = platform::openDatabase(path, platform::DbOpen::existing);
  if (!ok(db.error, "open " + path)) return out;
  auto query = platform::prepare(db.value(), browser == Browsers::chromium
                                               ? "SELECT host_key || ' ' || name FROM cookies ORDER BY 1"
                                               : "SELECT host || ' ' || name FROM moz_cookies ORDER BY 1");
  if (!ok(query.error, "query " + path)) return out;
  for (;;) {
    auto row = query.value().step();
    // Ends at the last row or at an error. After an error the rows read so far are returned, with
    // the failure recorded.
    if (!ok(row.error, "read " + path) || !row.value()) return out;
    out.push_back(query.value().text(0));
  }
}

// The file's bytes, or "" when it is missing.
inline std::string fileBytes(const std::string& path) {
  auto data = platform::readFile(path);
  // Any failure to read gives the same result as an empty file, so a test that must tell them
  // apart has to check that the file exists.
  return data.ok() ? data.value() : std::string();
}

}  // namespace cleaner::test
