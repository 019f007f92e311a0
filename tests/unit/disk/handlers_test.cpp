// The disk requests: what a scan accepts, and which files recycling may touch.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <iostream>
#include <thread>

#include "disk/disk.h"
#include "disk/handlers.h"
#include "platform/fault.h"
#include "platform/fs.h"
#include "platform/native_path.h"
#include "service/job.h"
#include "support/fixture.h"
#include "support/progress.h"
#include "unit/disk/protection.h"
#include "unit/service/call.h"

namespace {

using json::Json;
using service::Handler;
using service::Response;
using service::job;

using platform::fault::Op;
using service::test::call;
using service::test::request;
using testsupport::writeSizedFile;

Response post(const Handler& handler, const Json& body) {
  // A string body goes out as it stands, not as quoted JSON, so a test can post malformed text;
  // other values are dumped.
  return call(handler, request("POST", "/api/disk", body.is_string() ? body.get<std::string>() : body.dump()));
}

std::string error(const Response& r) { return Json::parse(r.body).value("error", ""); }

// A handler answers while its job still runs, so tests poll for the end. There is no time limit: a
// hook that holds the job must be released before this is called.
void waitForDisk() {
  while (job("disk").Running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

void waitForDuplicates() {
  while (job("duplicates").Running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

TEST(DiskScan, OnlyAbsolutePathsAreAccepted) {
  // C: and C:folder depend on the drive's current folder and \folder on the current drive, so none
  // of them names one fixed place. Strings here are posted raw, which makes "{}" an empty object
  // with no path.
  for (const Json& body : {Json("not json"), Json("{}"), Json{{"path", ""}},
                                  Json{{"path", "Users"}}, Json{{"path", "C:"}},
                                  Json{{"path", "C:folder"}}, Json{{"path", "\\folder"}},
                                  Json{{"path", 5}}}) {
    Response r = post(disk::handleDiskScan, body);
    EXPECT_EQ(r.status, 400) << body;
    EXPECT_EQ(error(r), "Pick a drive or folder.") << body;
  }
}

TEST(DiskScan, AMissingRootIsAcceptedAndTheJobFails) {
  testsupport::TempDir t;
  // The key is PATH in capitals, and 200 shows that it's found all the same. Whether the root
  // exists is settled later by the job, so the failure shows in its snapshot and not in the
  // answer.
  Response r = post(disk::handleDiskScan, {{"PATH", t.sub("missing")}});
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "{\"ok\":true}\n");
  waitForDisk();
  Json s = job("disk").Snapshot();
  EXPECT_EQ(s["error"], "That folder can't be opened.");
  EXPECT_TRUE(s["result"].is_null());
  EXPECT_EQ(s["phase"], "");
}

TEST(DiskScan, ASecondScanWhileOneRunsIsRefusedWithoutDisturbingIt) {
  testsupport::TempDir t;
  ASSERT_TRUE(writeSizedFile(t.sub("a\\f"), 10));
  std::atomic<bool> release{false};
  // Opening folder a blocks until release is set, which keeps the first scan running for as long
  // as the test needs, without guessing at times.
  testsupport::ScopedFault hold([&](Op op, std::string_view name) {
    while (op == Op::openDir && name == "a" && !release) std::this_thread::yield();
    return platform::Error{};
  });
  ASSERT_EQ(post(disk::handleDiskScan, {{"path", t.path()}}).status, 200);
  Response again = post(disk::handleDiskScan, {{"path", t.path()}});
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(error(again), "A disk scan is already running.");
  release = true;
  waitForDisk();
  Json s = job("disk").Snapshot();
  EXPECT_EQ(s["result"]["total"], 10);
  EXPECT_EQ(s["phase"], "done");
}

// The search for duplicates runs beside an analysis, one search at a time.
TEST(DiskDuplicates, ASecondSearchWhileOneRunsIsRefusedAndAnAnalysisIsNot) {
  testsupport::TempDir t;
  ASSERT_TRUE(testsupport::writeFile(t.sub("a\\f.bin"), "same"));
  ASSERT_TRUE(testsupport::writeFile(t.sub("g.bin"), "same"));
  std::atomic<bool> release{false};
  testsupport::ScopedFault hold([&](Op op, std::string_view name) {
    while (op == Op::openDir && name == "a" && !release) std::this_thread::yield();
    return platform::Error{};
  });
  ASSERT_EQ(post(disk::handleDiskDuplicates, {{"path", t.path()}, {"min", 1}}).status, 200);
  Response again = post(disk::handleDiskDuplicates, {{"path", t.path()}});
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(error(again), "A search for duplicates is already running.");
  // The analysis opens a too and waits in the same hook; release then frees both jobs.
  EXPECT_EQ(post(disk::handleDiskScan, {{"path", t.path()}}).status, 200);
  release = true;
  waitForDisk();
  waitForDuplicates();
  Json s = job("duplicates").Snapshot();
  EXPECT_EQ(s["result"]["groups"].size(), 1u) << s;
  EXPECT_EQ(s["phase"], "done");
}

// While a search runs the page lists no copies, so none of the last search's may go.
TEST(DiskDuplicates, TheLastSearchsCopiesAreRefusedOnceTheNextBegins) {
  testsupport::TempDir t, data;
  testsupport::ScopedEnv xdg{"XDG_DATA_HOME", platform::nativePath(data.path())};
  const std::string copy = t.sub("g.bin");
  ASSERT_TRUE(testsupport::writeFile(t.sub("a\\f.bin"), "same"));
  ASSERT_TRUE(testsupport::writeFile(copy, "same"));
  const auto search = [&] { ASSERT_EQ(post(disk::handleDiskDuplicates, {{"path", t.path()}, {"min", 1}}).status, 200); };
  const auto recycle = [&] { return post(disk::handleDuplicatesRecycle, {{"paths", Json::array({copy})}}); };
  search();
  // The first search has to end here, so that its copies are listed before the second one begins.
  waitForDuplicates();
  std::atomic<bool> walking{false}, release{false};
  {
    // Only the search waits: a recycle checks the other copy, in the same folder.
    const std::thread::id self = std::this_thread::get_id();
    testsupport::ScopedFault hold([&](Op op, std::string_view name) {
      // The recycle runs on the test's own thread. If that thread waited here too, nothing would
      // be left to set release.
      if (op != Op::openDir || name != "a" || std::this_thread::get_id() == self) return platform::Error{};
      // Tells the test that the second search is under way, so the recycle can't come before it.
      walking = true;
      while (!release) std::this_thread::yield();
      return platform::Error{};
    });
    search();
    while (!walking) std::this_thread::yield();
    Response r = recycle();
    release = true;
    waitForDuplicates();
    EXPECT_EQ(r.status, 403) << r.body;
    EXPECT_TRUE(platform::exists(copy));
  }
  // The second search has listed the copy anew, so the same request now goes through.
  Response r = recycle();
  EXPECT_EQ(r.status, 200) << r.body;
  EXPECT_FALSE(platform::exists(copy));
}

// SetUp analyses a folder of two files, which puts them on the list of what may be recycled; the
// tests then ask for files by path. That list outlives the analyse call, so nothing is handed from
// SetUp to the handler.
class Recycle : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(writeSizedFile(t.sub("big.bin"), 100));
    ASSERT_TRUE(writeSizedFile(t.sub("sub\\other.bin"), 50));
    testsupport::Counters counters;
    ASSERT_TRUE(disk::analyse(t.path(), disk::test::protectionNow(), counters.sink(), 2));
  }
  Response recycle(const std::string& path) { return post(disk::handleDiskRecycle, {{"path", path}}); }
  void expectRefused(const std::string& path) {
    Response r = recycle(path);
    EXPECT_EQ(r.status, 403) << path;
    EXPECT_EQ(error(r), "Vantle won't remove that file.") << path;
  }

  // Members are made in this order, so data has to stand before xdg, which takes its path.
  testsupport::TempDir t, data;
  // The host's Recycle Bin is the trash in the data folder; Wine keeps its own.
  testsupport::ScopedEnv xdg{"XDG_DATA_HOME", platform::nativePath(data.path())};
};

TEST_F(Recycle, OnlyListedFilesExactlyAsSpelledAndOnlyOnce) {
  // Windows would open the same file under this spelling, yet only the spelling that the analysis
  // listed is accepted.
  expectRefused(t.sub("BIG.BIN"));
  std::string slashes = t.sub("big.bin");
  for (char& c : slashes)
    if (c == '\\') c = '/';
  expectRefused(slashes);
  // Written after the analysis, so it's in the folder but not on the list.
  ASSERT_TRUE(writeSizedFile(t.sub("unlisted.bin"), 1));
  expectRefused(t.sub("unlisted.bin"));
  Response r = recycle(t.sub("big.bin"));
  EXPECT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.body, "{\"ok\":true}\n");
  EXPECT_FALSE(platform::exists(t.sub("big.bin")));
  // 403, and not the 500 of a failed move: a recycled path has left the list.
  expectRefused(t.sub("big.bin"));
  Response bad = post(disk::handleDiskRecycle, "{");
  EXPECT_EQ(bad.status, 400);
  EXPECT_EQ(error(bad), "bad request");
}

TEST_F(Recycle, ProtectedNowIsRefused) {
  // Set after SetUp's analysis, when the file wasn't protected yet, so the refusal must come from
  // a check made at the request.
  testsupport::ScopedEnv programData("ProgramData", t.path());
  expectRefused(t.sub("sub\\other.bin"));
}

TEST_F(Recycle, FailuresKeepTheFileRecyclable) {
  const std::string path = t.sub("big.bin");
  struct Case {
    Op op;
    const char* message;
  } cases[] = {
      {Op::recycle, "Couldn't move it to the Recycle Bin (it may be open in another app)."},
      {Op::recycleKept, "The file is still there \u2014 it may be in use."},
  };
  for (const auto& c : cases) {
    // The hook lives for one round of the loop, so the last attempts below run without a fault.
    testsupport::ScopedFault fault([&](Op op, std::string_view) {
      return op == c.op ? platform::makeError(platform::Errc::other, "injected") : platform::Error{};
    });
    Response r = recycle(path);
    EXPECT_EQ(r.status, 500);
    EXPECT_EQ(error(r), c.message);
    EXPECT_TRUE(platform::exists(path));
  }
  // Success after two failures shows that a failed attempt leaves the path on the list.
  EXPECT_EQ(recycle(path).status, 200);
  // Listed, but gone since: the move fails (Wine's shell calls that cancelled).
  ASSERT_TRUE(testsupport::removeTree(t.sub("sub\\other.bin")));
  EXPECT_EQ(recycle(t.sub("sub\\other.bin")).status, 500);
}

// Between the analysis and the request the names may have come to mean other files: only
// the file that the analysis listed goes, and nothing outside the analysed folder.
TEST(RecycleSwapped, WhatIsNoLongerTheListedFileIsRefused) {
  testsupport::TempDir t, outside, data;
  testsupport::ScopedEnv xdg{"XDG_DATA_HOME", platform::nativePath(data.path())};
  // It lies inside t, so that the last case can rename it and put another in its place.
  const std::string r = t.sub("r");  // the analysed folder
  constexpr std::int64_t listedMod = 1700000000000;
  // All of the same size and time, so that only what each file is tells them apart.
  auto make = [&](const std::string& path) {
    // The time is set after the write, which would otherwise leave its own.
    return writeSizedFile(path, 100) && testsupport::setModTime(path, listedMod);
  };
  for (const char* name : {"a\\f.bin", "b.bin", "c.bin", "d.bin", "e.bin"}) ASSERT_TRUE(make(r + "\\" + name));
  ASSERT_TRUE(make(outside.sub("f.bin")));
  testsupport::Counters counters;
  ASSERT_TRUE(disk::analyse(r, disk::test::protectionNow(), counters.sink(), 2));

  // Turns the yes or no of the helpers into the Error that change returns, so a step that couldn't
  // be done is told apart from a refused request.
  auto madeOrFailed = [](bool made) { return made ? platform::Error{} : platform::makeError(platform::Errc::other, "made nothing"); };
  struct Case {
    const char* what;
    std::string path;  // as the analysis listed it
    std::function<platform::Error()> change;
    std::vector<std::string> kept;  // still there afterwards
  } cases[] = {
      {"its folder swapped for a link", r + "\\a\\f.bin",
       [&] {
         // a.old keeps the listed file; a\f.bin then leads through the link to outside's f.bin,
         // which has the same size and time.
         if (auto e = platform::renameReplace(r + "\\a", r + "\\a.old")) return e;
         return testsupport::makeDirLink(outside.path(), r + "\\a");
       },
       {outside.sub("f.bin"), r + "\\a.old\\f.bin"}},
      {"rewritten", r + "\\b.bin", [&] { return madeOrFailed(writeSizedFile(r + "\\b.bin", 101)); }, {r + "\\b.bin"}},
      {"touched", r + "\\c.bin", [&] { return platform::setModTime(r + "\\c.bin", listedMod + 2000); }, {r + "\\c.bin"}},
      {"swapped for a link", r + "\\d.bin",
       [&] {
         if (auto e = platform::renameReplace(r + "\\d.bin", r + "\\d.old")) return e;
         return testsupport::makeSymlink(outside.sub("f.bin"), r + "\\d.bin");
       },
       {outside.sub("f.bin"), r + "\\d.old"}},
      // Last: it takes every other listed file along.
      {"the analysed folder replaced by another", r + "\\e.bin",
       [&] {
         // The same path now leads to a new file of equal size and time in a new folder, so only
         // the identity of folder or file can give it away.
         if (auto e = platform::renameReplace(r, t.sub("r.old"))) return e;
         return madeOrFailed(make(r + "\\e.bin"));
       },
       {r + "\\e.bin", t.sub("r.old\\e.bin")}},
  };
  for (const Case& c : cases) {
    // Making a link can need rights that the user lacks. Such a case is noted and passed over, and
    // the others still run.
    if (auto e = c.change()) {
      std::cout << "[ note ] " << c.what << " not tried: " << e.text << "\n";
      continue;
    }
    Response res = post(disk::handleDiskRecycle, {{"path", c.path}});
    EXPECT_EQ(res.status, 403) << c.what << ": " << res.body;
    EXPECT_EQ(error(res), "Vantle won't remove that file.") << c.what;
    for (const std::string& kept : c.kept) EXPECT_TRUE(platform::exists(kept)) << c.what << ": " << kept;
  }
}

TEST(LocalOnly, DevicePathsAndSharesAreRefusedEverywhere) {
  const char* paths[] = {
      "\\\\.\\C:\\Windows",
      "//./C:/Windows",
      "\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\Windows",
      "\\??\\C:\\Windows\\System32",
      "\\\\?\\Volume{00000000-0000-0000-0000-000000000043}\\Windows",
      "\\\\server\\share",
      "\\\\server\\share\\films\\video.mp4",
      "\\\\?\\UNC\\server\\share\\films",
  };
  const std::pair<Handler, const char*> handlers[] = {
      {disk::handleDiskScan, "scan"}, {disk::handleDiskReveal, "reveal"}, {disk::handleDiskRecycle, "recycle"},
      {disk::handleDiskDuplicates, "duplicates"}};
  for (const char* path : paths) {
    for (const auto& [handler, name] : handlers) {
      Response r = post(handler, {{"path", path}});
      // 400, not the 403 of an unlisted file: the kind of path is judged before the list is asked.
      EXPECT_EQ(r.status, 400) << name << " " << path;
      EXPECT_EQ(error(r), "Vantle only looks at local drives and folders.") << name << " " << path;
    }
  }
  // The refusals must come before a job is started.
  EXPECT_FALSE(job("disk").Running());
  EXPECT_FALSE(job("duplicates").Running());
}

TEST(DiskReveal, MissingOrRelativePathsAreRefused) {
  testsupport::TempDir t;
  // The four bodies, from malformed JSON to a file that isn't there, get one and the same answer.
  for (const Json& body : {Json("x"), Json{{"path", ""}}, Json{{"path", "big.bin"}},
                                  Json{{"path", t.sub("gone.bin")}}}) {
    Response r = post(disk::handleDiskReveal, body);
    EXPECT_EQ(r.status, 400) << body;
    EXPECT_EQ(error(r), "That file no longer exists.") << body;
  }
}

}  // namespace
