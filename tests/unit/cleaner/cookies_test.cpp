// Cookie databases changed in place: the sites kept, the locks of a browser that has them
// open, a failure halfway, Firefox's write-ahead log, and the hook the engine calls.
#include <gtest/gtest.h>

#include <atomic>

#include "cleaner/browsers.h"
#include "cleaner/cookies.h"
#include "platform/fault.h"
#include "unit/cleaner/cookie_stores.h"
#include "unit/cleaner/profile.h"

using namespace cleaner::test;
using Names = std::vector<std::string>;

namespace cleaner {
namespace {

// Spelled as siteName returns a site: lower case, no leading dot. The cookie lists below are split
// by these two names, so changing one here moves cookies between the lists.
const SiteList twoSites = {"example.com", "shop.org"};

// Kept by twoSites: the site itself, as a domain and a host cookie, and its sub-domains.
const std::vector<Cookie> keptCookies = {
    {".example.com", "sid", "a1"},
    {"example.com", "pref", "dark"},
    {"www.example.com", "cart", "3"},
    {".Deep.Sub.Example.com", "x", ""},
    {".shop.org", "basket", "full"},
};
// Gone: look-alikes, a site whose name only holds a kept one, and the rest.
const std::vector<Cookie> goneCookies = {
    {".notexample.com", "track", "123456"},
    {"example.com.evil.net", "phish", "1"},
    {".org", "tld", "no"},
    {"ads.tracker.net", "id", "tracker-secret"},
    {".myshop.org", "s", "22"},
};

// The kept cookies come first, then the ones that go. The rollback test counts on this order when
// it inserts a cookie at a fixed index.
std::vector<Cookie> allCookies() {
  std::vector<Cookie> all = keptCookies;
  all.insert(all.end(), goneCookies.begin(), goneCookies.end());
  return all;
}

// Turns cookies into sorted "host name" lines, the form cookiesIn returns, so a comparison does
// not depend on the order of the rows. The value is not part of a line: a test that compares these
// checks which cookies are there, not what they hold.
Names rowsOf(const std::vector<Cookie>& cookies) {
  Names out;
  for (const Cookie& c : cookies) out.push_back(c.host + " " + c.name);
  std::sort(out.begin(), out.end());
  return out;
}

// What a cookie weighs: its name and value; Chromium's value is stored encrypted, "v10" first.
std::int64_t bytesOf(const std::vector<Cookie>& cookies, Browsers browser) {
  // The expected weight, worked out apart from the code under test. goneCookies come to 11 + 6 + 5
  // + 16 + 3 = 41 bytes for Firefox; Chromium's three-byte prefix on five values makes that 56.
  std::int64_t sum = 0;
  for (const Cookie& c : cookies) sum += c.name.size() + c.value.size() + (browser == Browsers::chromium ? 3 : 0);
  return sum;
}

// The name matters beyond the trace: processCookieStore is given a path and no browser, so the
// file is all it has to tell the two kinds apart.
const char* fileName(Browsers browser) { return browser == Browsers::chromium ? "Cookies" : "cookies.sqlite"; }

// Fresh counters for one run. progress is built on found and weight, so they must be declared
// before it: members are initialised in the order of their declaration.
struct Counters {
  std::atomic<std::int64_t> found{0}, weight{0};
  files::Progress progress{found, weight, {}};
};

}  // namespace

TEST(CookieSites, ASiteKeepsItselfAndItsSubDomainsOnly) {
  struct Case {
    const char* host;
    bool kept;
  } cases[] = {
      {"example.com", true},      {".example.com", true},       {"www.example.com", true},
      {".A.B.EXAMPLE.COM", true}, {"notexample.com", false},    {".notexample.com", false},
      {"example.com.evil", false}, {"com", false},              {"xample.com", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(siteKeeps("example.com", c.host), c.kept) << c.host;

  // What a typed site becomes: outer spaces and one leading dot go, and letters turn to lower
  // case. An empty label, a trailing dot, an inner space, a URL, a wildcard or a non-ASCII letter
  // gives no site. The last literal is in two pieces because the "c" of "cher" would otherwise be
  // read as one more hex digit of \xbc.
  struct Name {
    const char* text;
    const char* site;  // nullptr: no site
  } names[] = {
      {"example.com", "example.com"}, {"  Example.COM ", "example.com"}, {".example.com", "example.com"},
      {"localhost", "localhost"},     {"[::1]", "[::1]"},                {"", nullptr},
      {".", nullptr},                 {"..example.com", nullptr},        {"example..com", nullptr},
      {"example.com.", nullptr},      {"a b.com", nullptr},              {"https://example.com/", nullptr},
      {"exa*mple.com", nullptr},      {"b\xc3\xbc" "cher.de", nullptr},
  };
  for (const auto& n : names) {
    auto site = siteName(n.text);
    EXPECT_EQ(site.has_value(), n.site != nullptr) << n.text;
    // The check above does not stop the test, so both sides are tested again before the optional
    // or the null pointer is read.
    if (site && n.site) {
      EXPECT_EQ(*site, n.site) << n.text;
    }
  }
}

TEST(CookieSites, KeepRulesOfTheSavedList) {
  // A rule counts when its target is the cookie target of a known browser and its site is a string
  // siteName accepts; further keys are ignored. Anything else, even an array in place of an
  // object, gives no rule and no exception, so one odd entry cannot spoil the saved list.
  struct Case {
    const char* json;
    const char* target;  // nullptr: not a rule that keeps cookies
    const char* site;
  } cases[] = {
      {R"({"target":"chrome-cookies","site":"Example.com"})", "chrome-cookies", "example.com"},
      {R"({"target":"firefox-cookies","site":".shop.org","extra":1})", "firefox-cookies", "shop.org"},
      {R"({"target":"operagx-cookies","site":"a.b"})", "operagx-cookies", "a.b"},
      {R"({"target":"chrome-cache","site":"example.com"})", nullptr, nullptr},
      {R"({"target":"user-temp","path":"C:\\Temp\\a.txt"})", nullptr, nullptr},
      {R"({"target":"safari-cookies","site":"example.com"})", nullptr, nullptr},
      {R"({"target":"chrome-cookies","site":"not a site"})", nullptr, nullptr},
      {R"({"target":"chrome-cookies","site":7})", nullptr, nullptr},
      {R"({"target":"chrome-cookies"})", nullptr, nullptr},
      {R"(["chrome-cookies","example.com"])", nullptr, nullptr},
  };
  // Collects the rules the cases yield, one each for Chrome, Firefox and Opera GX, as input for
  // keptSites below.
  std::vector<SiteKeep> rules;
  for (const auto& c : cases) {
    auto rule = readSiteKeep(json::Json::parse(c.json));
    // Stops the test on a mismatch: past this point a rule is there exactly when the case has a
    // target, so the comparisons below never meet a null pointer.
    ASSERT_EQ(rule.has_value(), c.target != nullptr) << c.json;
    if (!rule) continue;
    EXPECT_EQ(rule->Target, c.target);
    EXPECT_EQ(rule->Site, c.site);
    rules.push_back(*rule);
  }
  // With these two, Chrome has example.com twice and aaa.net added last. keptSites must give each
  // site once and in sorted order, leave out the sites of the other browsers, and return an empty
  // list for a browser without rules.
  rules.push_back({"chrome-cookies", "aaa.net"});
  rules.push_back({"chrome-cookies", "example.com"});
  EXPECT_EQ(keptSites(rules, "chrome-cookies"), (SiteList{"aaa.net", "example.com"}));
  EXPECT_EQ(keptSites(rules, "edge-cookies"), SiteList{});
}

TEST(CookieStore, ACleanLeavesExactlyTheKeptSitesAndRemovesWhatTheScanCounted) {
  for (Browsers browser : {Browsers::chromium, Browsers::firefox}) {
    SCOPED_TRACE(fileName(browser));
    testsupport::TempDir dir;
    const std::string path = dir.sub(fileName(browser));
    ASSERT_TRUE(makeStore(path, browser, allCookies()));
    // Shows that the secret can be read in the raw file before the clean. Without this, not
    // finding it afterwards would prove nothing.
    ASSERT_NE(fileBytes(path).find("tracker-secret"), std::string::npos);

    // The scan runs first on the same file, and its numbers are the measure for the clean. Cookies
    // and Bytes are what would go; Kept is what would stay.
    StoreResult scan = processCookieStore(path, twoSites, Mode::scan);
    EXPECT_EQ(scan.Outcome, StoreOutcome::done) << scan.Error;
    EXPECT_EQ(scan.Cookies, static_cast<std::int64_t>(goneCookies.size()));
    EXPECT_EQ(scan.Bytes, bytesOf(goneCookies, browser));
    EXPECT_EQ(scan.Kept, static_cast<std::int64_t>(keptCookies.size()));
    // A scan reads only: all ten rows are still there.
    EXPECT_EQ(cookiesIn(path, browser), rowsOf(allCookies()));

    StoreResult clean = processCookieStore(path, twoSites, Mode::clean);
    EXPECT_EQ(clean.Outcome, StoreOutcome::done) << clean.Error;
    // The user is shown the scan before agreeing to the clean, so both must come to the same
    // numbers when nothing changed in between.
    EXPECT_EQ(clean.Cookies, scan.Cookies);
    EXPECT_EQ(clean.Bytes, scan.Bytes);
    EXPECT_EQ(clean.Kept, scan.Kept);
    EXPECT_EQ(cookiesIn(path, browser), rowsOf(keptCookies));
    // Overwritten, not only unlinked: the file does not hold what went.
    for (const char* suffix : {"", "-journal", "-wal"})
      EXPECT_EQ(fileBytes(path + suffix).find("tracker-secret"), std::string::npos) << suffix;

    // Nothing is left to go; keeping nothing empties the database.
    EXPECT_EQ(processCookieStore(path, twoSites, Mode::clean).Cookies, 0);
    // An empty list of sites means that no cookie is kept, not that there is nothing to do: the
    // five that survived the first clean go now.
    EXPECT_EQ(processCookieStore(path, {}, Mode::clean).Cookies, static_cast<std::int64_t>(keptCookies.size()));
    EXPECT_EQ(cookiesIn(path, browser), Names{});
  }
}

// A second connection stands for the browser holding its database.
TEST(CookieStore, ADatabaseTheBrowserHoldsIsLeftAsItWas) {
  // Three ways to hold a database. An exclusive transaction shuts out readers too under a rollback
  // journal, but under a write-ahead log it stops other writers only, which is why a Firefox scan
  // still succeeds. Exclusive locking mode shuts everyone out in both journal modes.
  enum class Hold { exclusiveTransaction, exclusiveLockingMode, reading };
  struct Case {
    Browsers browser;
    Hold hold;
    // The outcomes are given per mode because a scan needs just a read lock. With a rollback
    // journal a clean can delete rows beside a reader, but its commit has to wait until the reader
    // is gone.
    StoreOutcome scan, clean;
  } cases[] = {
      {Browsers::chromium, Hold::exclusiveTransaction, StoreOutcome::held, StoreOutcome::held},
      {Browsers::chromium, Hold::exclusiveLockingMode, StoreOutcome::held, StoreOutcome::held},
      // A reader lets the change be made but not committed.
      {Browsers::chromium, Hold::reading, StoreOutcome::done, StoreOutcome::held},
      {Browsers::firefox, Hold::exclusiveTransaction, StoreOutcome::done, StoreOutcome::held},
      {Browsers::firefox, Hold::exclusiveLockingMode, StoreOutcome::held, StoreOutcome::held},
      // With the write-ahead log a reader stands in no one's way.
      {Browsers::firefox, Hold::reading, StoreOutcome::done, StoreOutcome::done},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(fileName(c.browser)) + " hold " + std::to_string(static_cast<int>(c.hold)));
    testsupport::TempDir dir;
    const std::string path = dir.sub(fileName(c.browser));
    ASSERT_TRUE(makeStore(path, c.browser, allCookies()));
    {
      // The holder lives in this block alone, so its lock is released before the rows are read
      // back at the end of the case.
      platform::Database holder = openStore(path);
      // Declared after the connection and so destroyed before it: the statement is finalised while
      // its database is still open.
      platform::Statement reader;
      switch (c.hold) {
        case Hold::exclusiveTransaction: ASSERT_TRUE(ok(platform::execSql(holder, "BEGIN EXCLUSIVE"), "hold")); break;
        case Hold::exclusiveLockingMode:
          // As Chromium opens its databases: the lock of the first write stays.
          ASSERT_TRUE(ok(platform::execSql(holder, c.browser == Browsers::chromium
                                                       ? "PRAGMA locking_mode = EXCLUSIVE; UPDATE meta SET value = value"
                                                       : "PRAGMA locking_mode = EXCLUSIVE; UPDATE moz_cookies SET value = value"),
                         "hold"));
          break;
        case Hold::reading: {
          // sqlite_master exists in any SQLite database, so one query serves both browsers.
          auto query = platform::prepare(holder, "SELECT * FROM sqlite_master");
          ASSERT_TRUE(ok(query.error, "prepare"));
          reader = std::move(query.value());
          // One step, not a full run: a statement stopped on a row keeps its read transaction
          // open, whereas reading to the end would release the lock.
          ASSERT_TRUE(reader.step().value());
          break;
        }
      }
      StoreResult scan = processCookieStore(path, twoSites, Mode::scan);
      EXPECT_EQ(scan.Outcome, c.scan) << scan.Error;
      // A held scan reports zero, not a part of the count.
      EXPECT_EQ(scan.Cookies, c.scan == StoreOutcome::done ? static_cast<std::int64_t>(goneCookies.size()) : 0);
      StoreResult clean = processCookieStore(path, twoSites, Mode::clean);
      EXPECT_EQ(clean.Outcome, c.clean) << clean.Error;
      // A clean that was held must not claim cookies it deleted and then had to give back, and it
      // has to say why.
      if (c.clean == StoreOutcome::held) {
        EXPECT_EQ(clean.Cookies, 0);
        EXPECT_FALSE(clean.Error.empty());
      }
    }
    // Either the whole change is there or none of it. For the Chromium reader this means that
    // deletions made before the failed commit are undone.
    EXPECT_EQ(cookiesIn(path, c.browser), rowsOf(c.clean == StoreOutcome::done ? keptCookies : allCookies()));
  }
}

TEST(CookieStore, AFailureHalfwayRollsEveryChangeBack) {
  for (Browsers browser : {Browsers::chromium, Browsers::firefox}) {
    SCOPED_TRACE(fileName(browser));
    testsupport::TempDir dir;
    const std::string path = dir.sub(fileName(browser));
    // The refused cookie comes after others that go.
    std::vector<Cookie> cookies = allCookies();
    // Kept cookies fill indexes 0 to 4 and two that go fill 5 and 6, so the refused one has two
    // deletable cookies before it and three after.
    cookies.insert(cookies.begin() + 7, {"refused.net", "stays", "1"});
    ASSERT_TRUE(makeStore(path, browser, cookies));
    {
      // Closed at the end of the block, so that the trigger is in the file and this connection
      // holds no lock when the clean starts.
      platform::Database db = openStore(path);
      const std::string table = browser == Browsers::chromium ? "cookies" : "moz_cookies";
      const std::string host = browser == Browsers::chromium ? "host_key" : "host";
      // ABORT undoes the statement that failed but leaves the transaction open. Rows deleted by
      // earlier statements therefore come back only if the clean rolls back itself.
      ASSERT_TRUE(ok(platform::execSql(db, "CREATE TRIGGER refuse BEFORE DELETE ON " + table + " WHEN old." + host +
                                               " = 'refused.net' BEGIN SELECT RAISE(ABORT, 'refused'); END"),
                     "trigger"));
    }
    StoreResult clean = processCookieStore(path, twoSites, Mode::clean);
    EXPECT_EQ(clean.Outcome, StoreOutcome::failed);
    // The trigger's own message must reach the result, which shows that the clean failed for this
    // reason and not for another.
    EXPECT_NE(clean.Error.find("refused"), std::string::npos) << clean.Error;
    EXPECT_EQ(clean.Cookies, 0);
    EXPECT_EQ(cookiesIn(path, browser), rowsOf(cookies));
  }
}

// Firefox ended without folding its log into the database (a crash, a power cut): what
// the log holds counts as much as what the database holds.
TEST(CookieStore, FirefoxCookiesStillInTheWriteAheadLogAreSeen) {
  testsupport::TempDir dir;
  const std::string running = dir.sub("running\\cookies.sqlite");
  const std::string crashed = dir.sub("crashed\\cookies.sqlite");
  // One cookie under a kept site and one that goes, so that both counts below change if the log is
  // overlooked.
  const std::vector<Cookie> logged = {{".in.example.com", "late", "kept"}, {".logonly.net", "late", "gone"}};
  ASSERT_TRUE(makeStore(running, Browsers::firefox, allCookies()));
  {
    // Stays open while the files are copied: when the last connection closes, SQLite folds the log
    // into the database and deletes it.
    platform::Database firefox = openStore(running);
    // Turns automatic checkpoints off, so the new rows stay in the log however large it grows.
    ASSERT_TRUE(ok(platform::execSql(firefox, "PRAGMA wal_autocheckpoint = 0"), "no checkpoints"));
    ASSERT_TRUE(addCookies(firefox, Browsers::firefox, logged));
    // Copies the database and its log but not the -shm file. That is just an index into the log,
    // and SQLite builds it again when the copy is opened.
    for (const char* suffix : {"", "-wal"}) ASSERT_TRUE(testsupport::writeFile(crashed + suffix, fileBytes(running + suffix)));
  }
  // Makes sure of the setup: the late cookies are in the copied log and not in the copied
  // database. If they were in both, the test would pass without the log being read.
  ASSERT_EQ(fileBytes(crashed).find("logonly.net"), std::string::npos);
  ASSERT_NE(fileBytes(crashed + "-wal").find("logonly.net"), std::string::npos);

  std::vector<Cookie> all = allCookies(), kept = keptCookies;
  all.insert(all.end(), logged.begin(), logged.end());
  kept.push_back(logged[0]);
  StoreResult scan = processCookieStore(crashed, twoSites, Mode::scan);
  // Five cookies from the database and one from the log go; five and one stay.
  EXPECT_EQ(scan.Cookies, static_cast<std::int64_t>(goneCookies.size() + 1)) << scan.Error;
  EXPECT_EQ(scan.Kept, static_cast<std::int64_t>(kept.size()));
  StoreResult clean = processCookieStore(crashed, twoSites, Mode::clean);
  EXPECT_EQ(clean.Outcome, StoreOutcome::done) << clean.Error;
  EXPECT_EQ(clean.Cookies, scan.Cookies);
  EXPECT_EQ(cookiesIn(crashed, Browsers::firefox), rowsOf(kept));
}

TEST(CookieStore, WhatIsNoCookieDatabaseIsLeftAlone) {
  testsupport::TempDir dir;
  ASSERT_TRUE(testsupport::writeFile(dir.sub("text\\Cookies"), "not a database at all, but long enough to be read"));
  {
    // SQLite creates a missing file but not a missing folder.
    ASSERT_TRUE(testsupport::makeDir(dir.sub("other")));
    platform::Database other = openStore(dir.sub("other\\Cookies"));
    ASSERT_TRUE(ok(platform::execSql(other, "CREATE TABLE notes(text TEXT); INSERT INTO notes VALUES ('x')"), "make"));
  }
  // A file that is not a database and a database without a cookie table are both unreadable. A
  // missing file is not an error: there is nothing to remove, so the work is done.
  struct Case {
    const char* path;
    StoreOutcome outcome;
  } cases[] = {
      {"text\\Cookies", StoreOutcome::unreadable},
      {"other\\Cookies", StoreOutcome::unreadable},
      {"missing\\Cookies", StoreOutcome::done},
  };
  for (const auto& c : cases) {
    // Read once before both modes, so the comparison below covers the scan and the clean together.
    const std::string before = fileBytes(dir.sub(c.path));
    for (Mode mode : {Mode::scan, Mode::clean}) {
      StoreResult r = processCookieStore(dir.sub(c.path), twoSites, mode);
      EXPECT_EQ(r.Outcome, c.outcome) << c.path;
      EXPECT_EQ(r.Cookies, 0) << c.path;
    }
    EXPECT_EQ(fileBytes(dir.sub(c.path)), before) << c.path;
  }
  // Opening a database can create it, so this checks that asking about a missing one leaves no
  // trace.
  EXPECT_FALSE(platform::exists(dir.sub("missing")));
}

TEST(CookieFiles, AJournalGoesWithItsDatabase) {
  // The side files of a listed database are to appear in neither result, since they are dealt with
  // through that database; names are matched in any letter case. Q and G hold side files whose
  // database is not in the list, and these go to Rest.
  const files::PathList files = {
      "C:\\P\\Network\\Cookies",     "C:\\P\\Network\\Cookies-journal", "C:\\Q\\Cookies-journal",
      "C:\\F\\cookies.sqlite",       "C:\\F\\COOKIES.SQLITE-wal",       "C:\\F\\cookies.sqlite-shm",
      "C:\\G\\cookies.sqlite-wal",
  };
  CookieFiles split = splitCookieFiles(files);
  EXPECT_EQ(split.Stores, (files::PathList{"C:\\P\\Network\\Cookies", "C:\\F\\cookies.sqlite"}));
  EXPECT_EQ(split.Rest, (files::PathList{"C:\\Q\\Cookies-journal", "C:\\G\\cookies.sqlite-wal"}));
}

TEST(CookieTarget, ABrowserRunsWhenAProcessNotStartedByUsHasItsImage) {
  using P = platform::RunningProcess;
  // The id of vantle.exe in the list below. From 103 the parents lead over 102 and 101 to 100, so
  // these three count as ours.
  const std::int64_t self = 100;
  // Ours: the app window's browser and its own children.
  const std::vector<P> base = {{1, 0, "explorer.exe"}, {100, 1, "vantle.exe"}, {101, 100, "msedge.exe"},
                               {102, 101, "msedge.exe"}, {103, 102, "msedge.exe"}};
  struct Case {
    std::vector<P> more;
    bool runs;
  } cases[] = {
      {{}, false},
      {{{200, 1, "msedge.exe"}}, true},
      {{{200, 1, "MSEdge.EXE"}}, true},
      {{{200, 1, "chrome.exe"}}, false},
      {{{300, 999, "msedge.exe"}}, true},                         // its starter has ended
      {{{400, 401, "msedge.exe"}, {401, 400, "x.exe"}}, true},    // ids reused into a loop
      {{{500, 500, "msedge.exe"}}, true},                         // its own parent
  };
  // Each case adds its processes to the base list. A browser process counts as outside when its
  // chain of parents does not reach self: 200 leads to explorer.exe, 300 to an id that is not
  // there. The walk must also end where parents form a loop, as with 400 and 401.
  for (const auto& c : cases) {
    std::vector<P> processes = base;
    processes.insert(processes.end(), c.more.begin(), c.more.end());
    EXPECT_EQ(runsOutsideUs(processes, "msedge.exe", self), c.runs) << (c.more.empty() ? 0 : c.more[0].id);
  }
}

// A Chrome profile and a Firefox profile as the catalogue finds them.
class CookieTargets : public ::testing::Test {
 protected:
  void SetUp() override {
    chromeStore = p.local("Google\\Chrome\\User Data\\Default\\Network\\Cookies");
    ASSERT_TRUE(testsupport::writeFile(p.local("Google\\Chrome\\User Data\\Default\\Preferences"), "{}"));
    ASSERT_TRUE(makeStore(chromeStore, Browsers::chromium, allCookies()));
    ASSERT_TRUE(testsupport::writeFile(chromeStore + "-journal"));  // as a truncated journal stays
    // A journal left without its database.
    ASSERT_TRUE(testsupport::writeFile(p.local("Google\\Chrome\\User Data\\Profile 1\\Preferences"), "{}"));
    orphan = p.local("Google\\Chrome\\User Data\\Profile 1\\Cookies-journal");
    ASSERT_TRUE(testsupport::writeFile(orphan, "x"));
    firefoxStore = p.roaming("Mozilla\\Firefox\\Profiles\\a.default\\cookies.sqlite");
    ASSERT_TRUE(makeStore(firefoxStore, Browsers::firefox, allCookies()));
    // Comes after the profile folders are on disk. A database added later is still found, because
    // expandFiles looks at the disk when it is called.
    p.build();
  }

  // Runs one target from the catalogue and checks that the progress counters end up equal to the
  // result, in both modes and also when nothing was changed. The id must name a cookie target, as
  // the target and its browser are dereferenced.
  CookieTargetResult run(const std::string& id, Mode mode, const SiteList& keep = twoSites) {
    const Target* target = p.find(id);
    EXPECT_NE(target, nullptr) << id;
    Counters counters;
    CookieTargetResult r =
        processCookieTarget(expandFiles(*target), *cookieBrowser(id), keep, mode, counters.progress);
    EXPECT_EQ(counters.found.load(), r.Cookies);
    EXPECT_EQ(counters.weight.load(), r.Bytes);
    return r;
  }

  Profile p;
  std::string chromeStore, firefoxStore, orphan;
};

TEST_F(CookieTargets, EachBrowsersDatabasesAreChangedAndOnlyStrayJournalsLeftToTheEngine) {
  // rest is what remains for the engine. Chrome's live store has a journal too, but only the
  // orphan is listed: the other one belongs to its database.
  struct Case {
    const char* id;
    Browsers browser;
    std::string* store;
    files::PathList rest;
  } cases[] = {
      {"chrome-cookies", Browsers::chromium, &chromeStore, {orphan}},
      {"firefox-cookies", Browsers::firefox, &firefoxStore, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    CookieTargetResult scan = run(c.id, Mode::scan);
    EXPECT_EQ(scan.Cookies, static_cast<std::int64_t>(goneCookies.size()));
    EXPECT_EQ(scan.Bytes, bytesOf(goneCookies, c.browser));
    EXPECT_EQ(scan.Skipped, 0);
    EXPECT_EQ(scan.Note, "");
    EXPECT_EQ(scan.Rest, c.rest);
    CookieTargetResult clean = run(c.id, Mode::clean);
    EXPECT_EQ(clean.Cookies, scan.Cookies);
    EXPECT_EQ(clean.Bytes, scan.Bytes);
    EXPECT_EQ(clean.Rest, c.rest);
    ASSERT_EQ(clean.Stores.size(), 1u);
    EXPECT_EQ(clean.Stores[0].Path, *c.store);
    EXPECT_EQ(cookiesIn(*c.store, c.browser), rowsOf(keptCookies));
  }
  EXPECT_TRUE(platform::exists(orphan));  // the engine's to delete
}

TEST_F(CookieTargets, WhileTheBrowserMayRunAScanCountsAndACleanChangesNothing) {
  // Makes listing the processes fail, so it is unknown whether Chrome runs. The code must then act
  // as if it did.
  testsupport::ScopedFault fault([](platform::fault::Op op, std::string_view) {
    return op == platform::fault::Op::listProcesses ? platform::makeError(platform::Errc::denied, "no list")
                                                    : platform::Error{};
  });
  CookieTargetResult scan = run("chrome-cookies", Mode::scan);
  EXPECT_EQ(scan.Cookies, static_cast<std::int64_t>(goneCookies.size()));
  EXPECT_EQ(scan.Note, "Close Chrome first.");
  // No lock is on the file here. The process check alone makes the clean report the store as held,
  // count it as skipped and leave its rows.
  CookieTargetResult clean = run("chrome-cookies", Mode::clean);
  EXPECT_EQ(clean.Cookies, 0);
  EXPECT_EQ(clean.Skipped, 1);
  EXPECT_EQ(clean.Note, "Close Chrome first.");
  ASSERT_EQ(clean.Stores.size(), 1u);
  EXPECT_EQ(clean.Stores[0].Outcome, StoreOutcome::held);
  EXPECT_EQ(cookiesIn(chromeStore, Browsers::chromium), rowsOf(allCookies()));
}

TEST_F(CookieTargets, ALockedDatabaseIsSkippedWithItsReasonAndTheOthersChanged) {
  // A second database in the same profile, holding just cookies that go, so a clean that reaches
  // it leaves it empty.
  ASSERT_TRUE(makeStore(p.local("Google\\Chrome\\User Data\\Default\\Cookies"), Browsers::chromium, goneCookies));
  platform::Database holder = openStore(chromeStore);
  ASSERT_TRUE(ok(platform::execSql(holder, "BEGIN EXCLUSIVE"), "hold"));
  CookieTargetResult clean = run("chrome-cookies", Mode::clean);
  EXPECT_EQ(clean.Cookies, static_cast<std::int64_t>(goneCookies.size()));  // the old store's
  EXPECT_EQ(clean.Skipped, 1);
  EXPECT_EQ(clean.Note, "Close Chrome first.");
  EXPECT_EQ(cookiesIn(p.local("Google\\Chrome\\User Data\\Default\\Cookies"), Browsers::chromium), Names{});
  // Assigning an empty Database closes the connection and ends its transaction; until then the
  // rows could not be read.
  holder = platform::Database();
  EXPECT_EQ(cookiesIn(chromeStore, Browsers::chromium), rowsOf(allCookies()));
}

TEST_F(CookieTargets, TheSitesOfEveryDatabaseAreOfferedOnce) {
  // Written in capitals and with a dot, the first host has to be counted under example.com: two
  // cookies from the Network store and this one make 3.
  ASSERT_TRUE(makeStore(p.local("Google\\Chrome\\User Data\\Default\\Cookies"), Browsers::chromium,
                        {{".EXAMPLE.com", "old", "1"}, {"new.net", "n", "2"}}));
  const Target& target = *p.find("chrome-cookies");
  SiteListing listing = cookieSites(expandFiles(target));
  // Plain pairs, which the test framework can compare and print. The expected list is sorted by
  // site, with hosts in lower case and without their leading dot.
  std::vector<std::pair<std::string, std::int64_t>> sites;
  for (const auto& s : listing.Sites) sites.emplace_back(s.Site, s.Cookies);
  EXPECT_EQ(sites, (std::vector<std::pair<std::string, std::int64_t>>{
                       {"ads.tracker.net", 1}, {"deep.sub.example.com", 1}, {"example.com", 3},
                       {"example.com.evil.net", 1}, {"myshop.org", 1}, {"new.net", 1}, {"notexample.com", 1},
                       {"org", 1}, {"shop.org", 1}, {"www.example.com", 1}}));
  EXPECT_EQ(listing.Unread, 0);

  // With the Network store locked, the listing still offers the two sites of the other database
  // and reports one it could not read.
  platform::Database holder = openStore(chromeStore);
  ASSERT_TRUE(ok(platform::execSql(holder, "BEGIN EXCLUSIVE"), "hold"));
  listing = cookieSites(expandFiles(target));
  EXPECT_EQ(listing.Unread, 1);
  EXPECT_EQ(listing.Sites.size(), 2u);
}

}  // namespace cleaner
