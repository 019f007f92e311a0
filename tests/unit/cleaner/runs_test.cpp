// Scan and clean runs: on their own, and through their handlers (bodies, selection, busy
// rule, results, statistics).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "service/data_dir.h"
#include "service/job.h"
#include "service/state.h"
#include "cleaner/handlers.h"
#include "cleaner/runs.h"
#include "platform/fault.h"
#include "platform/fs.h"
#include "platform/native_path.h"
#include "platform/path.h"
#include "support/barrier.h"
#include "support/progress.h"
#include "unit/cleaner/profile.h"

using namespace cleaner::test;

namespace cleaner {
namespace {

void waitIdle() {
  for (int i = 0; i < 20000 && (service::job("scan").Running() || service::job("clean").Running()); ++i)
    std::this_thread::sleep_for(1ms);
  ASSERT_FALSE(service::job("scan").Running() || service::job("clean").Running()) << "a run did not end";
}

using RunHandler = void (*)(service::Response&, const service::Request&, const Catalogue&);

// A profile with two folder targets holding 5000 bytes each and one empty one.
struct RunProfile : Profile {
  RunProfile() {
    oldFile(sub("a\\x"), 5000, 0ms);
    oldFile(sub("b\\x"), 5000, 0ms);
    testsupport::makeDir(sub("zero"));
    build();
    addTarget("t-a", "A", files::list({sub("a")}));
    addTarget("t-b", "B", files::list({sub("b")}));
    addTarget("t-zero", "Zero", files::list({sub("zero")}));
  }
  // A scan's preview lives in the data folder of this profile, its files open: Windows
  // removes no folder that holds an open file.
  ~RunProfile() { endPreview(); }

  // Before any run starts: the catalogue is read-only while one runs.
  void addTarget(std::string id, std::string name, files::PathsFn paths) {
    Target t;
    t.ID = std::move(id);
    t.Name = std::move(name);
    t.Group = TargetGroup::apps;
    t.Kind = TargetKind::dirs;
    t.Paths = std::move(paths);
    std::vector<Target> all = catalogue.targets();
    all.push_back(std::move(t));
    catalogue = Catalogue(std::move(all));
  }

  service::Response post(RunHandler handler, const std::string& body) const {
    service::Request request;
    request.method = "POST";
    request.body = body;
    service::Response response;
    handler(response, request, catalogue);
    return response;
  }

  // Starts a run, waits for its end and gives its result.
  json::Json runAndWait(bool clean, const std::string& body) const {
    service::Response r = post(clean ? handleClean : handleScan, body);
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.body, "{\"ok\":true}\n");
    waitIdle();
    json::Json snap = service::job(clean ? "clean" : "scan").Snapshot();
    EXPECT_EQ(snap["phase"], "done");
    EXPECT_EQ(snap["error"], "");
    return snap["result"];
  }

  EmptyState state;
};

std::vector<std::string> itemIDs(const json::Json& result) {
  std::vector<std::string> out;
  if (result["items"].is_null()) return out;
  for (const auto& item : result["items"]) out.push_back(item["id"]);
  return out;
}

}  // namespace

// The policy is asked for as each target begins, so that a change during a run applies
// from the next target on; each target's name is the phase while it is processed.
TEST(RunIDs, ThePolicyOfTheMomentAndTheTargetsNamesAsPhases) {
  for (unsigned threads : {1u, 8u}) {
    Profile p;
    ASSERT_TRUE(oldFile(p.temp("hour3"), 10, 3h));
    p.build();
    std::atomic<int> asked{0};
    const PolicyNow policy = [&asked] { return AgePolicy{++asked > 1}; };
    testsupport::Counters counters;
    RunResult run = runIDs(p.catalogue, Mode::scan, {"user-temp", "nope", "crash", "user-temp"}, policy, {}, nullptr,
                           counters.sink(), threads);
    EXPECT_EQ(asked.load(), 3);
    ASSERT_EQ(run.Items.size(), 3u);
    EXPECT_EQ(run.Items[0].Files, 1);  // the first, before the preference came on
    EXPECT_EQ(run.Items[2].ID, "user-temp");
    EXPECT_EQ(run.Items[2].Files, 0);
    EXPECT_EQ(counters.phases(),
              (std::vector<std::string>{"Temporary files", "Crash dumps & error reports", "Temporary files"}));
    EXPECT_EQ(counters.files.load(), run.Files);
    EXPECT_EQ(counters.bytes.load(), run.Bytes);
  }
}

// Folder targets a (as "outer" and "t-a"), a\in inside it, x, and one that reaches into a
// through a link.
struct NestedProfile : RunProfile {
  NestedProfile() {
    for (const char* f : {"a\\f1", "a\\in\\f2", "a\\in\\deeper\\f3", "a\\via\\f4", "x\\f5", "x\\s\\f6"})
      oldFile(sub(f), 100, 0ms);
    addTarget("outer", "Outer", files::list({sub("a")}));
    addTarget("inner", "Inner", files::list({sub("a\\in")}));
    addTarget("other", "Other", files::list({sub("x")}));
    linked = !testsupport::makeDirLink(sub("a"), sub("link"));
    if (linked) addTarget("linked", "Linked", files::list({sub("link\\via")}));
  }
  bool linked = false;
};

TEST(RunIDs, SideBySideTheTargetsGiveWhatTheyGiveOneByOne) {
  const std::vector<std::string> ids = {"inner", "outer", "other", "inner", "linked", "t-a", "outer", "t-b"};
  for (Mode mode : {Mode::scan, Mode::clean}) {
    std::vector<RunResult> runs;
    std::vector<std::vector<std::string>> left;
    for (unsigned threads : {1u, 8u}) {
      NestedProfile p;
      testsupport::Counters counters;
      runs.push_back(runIDs(p.catalogue, mode, ids, [] { return AgePolicy{}; }, {}, nullptr, counters.sink(), threads));
      EXPECT_EQ(counters.bytes.load(), runs.back().Bytes);
      left.push_back(testsupport::listNames(p.sub("a")));
    }
    EXPECT_EQ(json::encodeJSON(json::Json(runs[1])), json::encodeJSON(json::Json(runs[0])));
    EXPECT_EQ(left[1], left[0]);
  }
}

// A target begins once the targets before it that it overlaps have ended, whatever the
// others do: here the first holds its clean until the second, beside it, has deleted.
TEST(RunIDs, ATargetWaitsOnlyForTheTargetsBeforeItThatItOverlaps) {
  struct Case {
    const char* third;
  } cases[] = {{"inner"}, {"outer"}, {"linked"}};
  for (const Case& c : cases) {
    NestedProfile p;
    if (std::string(c.third) == "linked" && !p.linked) continue;
    oldFile(p.sub("a\\hold"), 1, 0ms);
    std::atomic<int> begun{0}, begunWhileHeld{-1};
    std::atomic<bool> otherDeleted{false}, otherWhileHeld{false};
    testsupport::ScopedFault fault([&](platform::fault::Op op, std::string_view name) {
      if (op != platform::fault::Op::removeFile) return platform::Error{};
      if (name == "f5") otherDeleted = true;
      if (name == "hold") {
        for (int i = 0; i < 10000 && !otherDeleted; ++i) std::this_thread::sleep_for(1ms);
        otherWhileHeld = otherDeleted.load();
        begunWhileHeld = begun.load();
      }
      return platform::Error{};
    });
    testsupport::Counters counters;
    RunResult run = runIDs(p.catalogue, Mode::clean, {"outer", "other", c.third}, [&] {
      ++begun;
      return AgePolicy{};
    }, {}, nullptr, counters.sink(), 8);
    EXPECT_TRUE(otherWhileHeld) << c.third << ": the target beside the held one did not run";
    EXPECT_EQ(begunWhileHeld.load(), 2) << c.third;
    ASSERT_EQ(run.Items.size(), 3u);
    EXPECT_EQ(run.Items[0].ID, "outer");
    EXPECT_EQ(run.Items[0].Files, 6) << c.third;  // x of the profile, f1 to f4 and hold
    EXPECT_EQ(run.Items[2].ID, c.third);
    EXPECT_EQ(run.Items[2].Files, 0) << c.third << " found what the first had deleted";
  }
}

TEST(Runs, RefusedBodiesLeaveTheSelectionAndFileAlone) {
  RunProfile p;
  for (const char* body : {"", "{}", "{\"ids\":[]}", "{\"ids\":null}", "not json", "{\"ids\":\"t-a\"}",
                           "{\"ids\":[1]}", "[\"t-a\"]"}) {
    for (auto handler : {handleScan, handleClean}) {
      service::Response r = p.post(handler, body);
      EXPECT_EQ(r.status, 400) << body;
      EXPECT_EQ(r.body, "{\"error\":\"Pick at least one item.\"}\n") << body;
    }
  }
  EXPECT_FALSE(service::job("scan").Running() || service::job("clean").Running());
  EXPECT_FALSE(platform::exists(service::statePath()));
  EXPECT_TRUE(service::savedState().snapshot().Selected.empty());
}

TEST(Runs, TheRequestSavesTheWholeSelection) {
  RunProfile p;
  service::State before;
  before.Selected["retired-target"] = true;
  service::savedState().replace(before);
  p.runAndWait(false, "{\"IDS\":[\"t-b\",\"nope\",\"t-b\"],\"other\":1}");
  service::State s = service::savedState().snapshot();
  EXPECT_EQ(s.Selected.size(), p.catalogue.targets().size() + 1);
  for (const auto& t : p.catalogue.targets()) EXPECT_EQ(s.Selected[t.ID], t.ID == "t-b") << t.ID;
  EXPECT_FALSE(s.Selected.count("nope"));
  EXPECT_TRUE(s.Selected["retired-target"]);
  auto file = platform::readFile(service::statePath());
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(file.value(), service::encodeStateFile(s));
}

TEST(Runs, ItemsLargestFirstInRequestOrderAndRepeatedIDs) {
  RunProfile p;
  json::Json scan = p.runAndWait(false, "{\"ids\":[\"t-zero\",\"t-a\",\"nope\",\"t-b\"]}");
  EXPECT_EQ(itemIDs(scan), (std::vector<std::string>{"t-a", "t-b", "t-zero"}));
  EXPECT_EQ(json::encodeJSON(scan["items"][0]),
            "{\"id\":\"t-a\",\"name\":\"A\",\"bytes\":5000,\"files\":1,\"skipped\":0,\"denied\":false}");
  EXPECT_EQ(scan["bytes"], 10000);
  EXPECT_EQ(scan["files"], 2);
  EXPECT_EQ(scan["clean"], false);

  scan = p.runAndWait(false, "{\"ids\":[\"t-b\",\"t-b\"]}");
  EXPECT_EQ(itemIDs(scan), (std::vector<std::string>{"t-b", "t-b"}));
  EXPECT_EQ(scan["items"][0], scan["items"][1]);
  EXPECT_EQ(scan["bytes"], 10000);

  json::Json clean = p.runAndWait(true, "{\"ids\":[\"t-b\",\"t-b\"]}");
  EXPECT_EQ(clean["items"][0]["bytes"], 5000);
  EXPECT_EQ(clean["items"][1]["bytes"], 0);
  EXPECT_EQ(clean["bytes"], 5000);
  EXPECT_EQ(clean["clean"], true);
}

TEST(Runs, UnknownIDsOnlyStillCountAsARun) {
  RunProfile p;
  json::Json scan = p.runAndWait(false, "{\"ids\":[\"nope\",\"Recycle\"]}");
  EXPECT_EQ(json::encodeJSON(scan), "{\"items\":null,\"bytes\":0,\"files\":0,\"skipped\":0,\"clean\":false}");
  EXPECT_GT(service::savedState().snapshot().LastScan, 0);
  p.runAndWait(true, "{\"ids\":[\"nope\"]}");
  EXPECT_EQ(service::savedState().snapshot().Cleans, 1);
}

TEST(Runs, StatisticsAfterScanAndClean) {
  RunProfile p;
  service::State freed;
  freed.TotalFreed = 100;
  service::savedState().replace(freed);
  std::int64_t before = testsupport::nowMs();
  p.runAndWait(false, "{\"ids\":[\"t-a\",\"t-b\"]}");
  service::State s = service::savedState().snapshot();
  EXPECT_EQ(s.LastJunk, 10000);
  EXPECT_GE(s.LastScan, before);
  EXPECT_LE(s.LastScan, testsupport::nowMs());
  EXPECT_EQ(s.Cleans, 0);
  EXPECT_EQ(s.LastClean, 0);

  p.runAndWait(true, "{\"ids\":[\"t-a\"]}");
  s = service::savedState().snapshot();
  EXPECT_EQ(s.TotalFreed, 5100);
  EXPECT_EQ(s.Cleans, 1);
  EXPECT_GE(s.LastClean, s.LastScan);
  EXPECT_EQ(s.LastJunk, 0);
  EXPECT_EQ(platform::readFile(service::statePath()).value(), service::encodeStateFile(s));
  EXPECT_EQ(testsupport::listNames(p.sub("a")), std::vector<std::string>{});
  EXPECT_EQ(testsupport::listNames(p.sub("b")), std::vector<std::string>{"x"});
}

TEST(Runs, BusyWhileEitherRuns) {
  RunProfile p;
  std::atomic<bool> release{false};
  p.addTarget("gate", "Gate", [&] {
    while (!release) std::this_thread::sleep_for(1ms);
    return files::PathList{};
  });
  ASSERT_EQ(p.post(handleScan, "{\"ids\":[\"gate\"]}").status, 200);
  for (int i = 0; i < 5000 && service::job("scan").Snapshot()["phase"] != "Gate"; ++i) std::this_thread::sleep_for(1ms);
  json::Json snap = service::job("scan").Snapshot();
  EXPECT_EQ(snap["running"], true);
  EXPECT_EQ(snap["phase"], "Gate");

  for (auto handler : {handleClean, handleScan}) {
    service::Response r = p.post(handler, "{\"ids\":[\"t-a\"]}");
    EXPECT_EQ(r.status, 409);
    EXPECT_EQ(r.body, "{\"error\":\"Vantle is already busy.\"}\n");
  }
  service::State s = service::savedState().snapshot();
  EXPECT_TRUE(s.Selected["t-a"]);  // the refused request's choice is kept
  EXPECT_FALSE(s.Selected["gate"]);
  EXPECT_FALSE(service::job("clean").Running());
  release = true;
  waitIdle();
  EXPECT_EQ(testsupport::listNames(p.sub("a")), std::vector<std::string>{"x"});
}

// The lock stands for a clean of another process, which this one cannot see otherwise.
TEST(Runs, ACleanHoldsTheCleanLockForItsWholeRun) {
  RunProfile p;
  std::atomic<bool> release{false};
  std::atomic<int> lockWhileRunning{-1};
  p.addTarget("gate", "Gate", [&] {
    lockWhileRunning = static_cast<int>(lockCleaning(service::dataDir()).error.code);
    while (!release) std::this_thread::sleep_for(1ms);
    return files::PathList{};
  });
  {
    auto other = lockCleaning(service::dataDir());
    ASSERT_TRUE(other.ok()) << other.error.text;
    service::Response r = p.post(handleClean, "{\"ids\":[\"t-a\"]}");
    EXPECT_EQ(r.status, 409);
    EXPECT_EQ(r.body, "{\"error\":\"Vantle is already busy.\"}\n");
    EXPECT_FALSE(service::job("clean").Running());
    EXPECT_EQ(p.runAndWait(false, "{\"ids\":[\"t-a\"]}")["bytes"], 5000) << "scans take no lock";
  }
  ASSERT_EQ(p.post(handleClean, "{\"ids\":[\"gate\",\"t-a\"]}").status, 200);
  for (int i = 0; i < 5000 && lockWhileRunning < 0; ++i) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(lockWhileRunning, static_cast<int>(platform::Errc::busy));
  release = true;
  waitIdle();
  EXPECT_EQ(testsupport::listNames(p.sub("a")), std::vector<std::string>{});
  EXPECT_TRUE(lockCleaning(service::dataDir()).ok()) << "free once the job shows as ended";
}

// A lock file that cannot be used (here a folder in its place) could hide another clean:
// the clean is refused, saying why, and nothing is deleted.
TEST(Runs, ACleanLockThatCannotBeUsedRefusesTheClean) {
  RunProfile p;
  const std::string lock = platform::joinPath(service::dataDir(), "clean.lock");
  ASSERT_TRUE(testsupport::makeDir(lock));
  service::Response r = p.post(handleClean, "{\"ids\":[\"t-a\"]}");
  EXPECT_EQ(r.status, 500);
  json::Json body;
  ASSERT_TRUE(json::parseJSON(r.body, body)) << r.body;
  const std::string message = body.value("error", std::string());
  const std::string start = "Vantle cannot clean: its lock file " + platform::nativePath(lock) + " cannot be used (";
  EXPECT_TRUE(message.starts_with(start)) << message;
  EXPECT_TRUE(message.ends_with(").")) << message;
  EXPECT_FALSE(service::job("clean").Running());
  waitIdle();
  EXPECT_EQ(testsupport::listNames(p.sub("a")), std::vector<std::string>{"x"});
  EXPECT_EQ(p.runAndWait(false, "{\"ids\":[\"t-a\"]}")["bytes"], 5000) << "scans take no lock";
}

// What a long clean has freed reaches the saved totals while it runs, so a clean that is
// killed has counted all but its last moments; at the end the totals are exact.
TEST(Runs, ALongCleanCountsWhatItFreesWhileItRuns) {
  RunProfile p;
  service::State before;
  before.TotalFreed = 100;
  service::savedState().replace(before);
  std::atomic<bool> release{false};
  p.addTarget("gate", "Gate", [&] {
    while (!release) std::this_thread::sleep_for(1ms);
    return files::PathList{};
  });
  ASSERT_EQ(p.post(handleClean, "{\"ids\":[\"t-a\",\"gate\",\"t-b\"]}").status, 200);
  service::State saved;
  for (int i = 0; i < 3000 && saved.TotalFreed != 5100; ++i) {
    std::this_thread::sleep_for(10ms);
    saved = service::State{};
    if (auto text = platform::readFile(service::statePath()); text.ok()) service::decodeStateFile(text.value(), saved);
  }
  EXPECT_EQ(saved.TotalFreed, 5100) << "the bytes freed before the gate were not saved while the clean ran";
  EXPECT_EQ(saved.Cleans, 0);
  EXPECT_TRUE(service::job("clean").Running());
  release = true;
  waitIdle();
  service::State s = service::savedState().snapshot();
  EXPECT_EQ(s.TotalFreed, 10100);
  EXPECT_EQ(s.Cleans, 1);
  EXPECT_EQ(platform::readFile(service::statePath()).value(), service::encodeStateFile(s));
}

TEST(Runs, PhasesFollowTheRequestAndBytesOnlyGrow) {
  RunProfile p;
  std::vector<std::string> phases;
  std::vector<std::int64_t> bytes;
  auto watch = [&](std::string path) {
    return [&, path] {
      json::Json snap = service::job("clean").Snapshot();
      phases.push_back(snap["phase"]);
      bytes.push_back(snap["bytes"]);
      return files::PathList{path};
    };
  };
  p.addTarget("w-b", "Watch B", watch(p.sub("b")));
  p.addTarget("w-a", "Watch A", watch(p.sub("a")));
  p.addTarget("w-zero", "Watch Zero", watch(p.sub("zero")));
  json::Json clean = p.runAndWait(true, "{\"ids\":[\"w-b\",\"w-zero\",\"w-a\"]}");
  EXPECT_EQ(phases, (std::vector<std::string>{"Watch B", "Watch Zero", "Watch A"}));
  EXPECT_TRUE(std::is_sorted(bytes.begin(), bytes.end())) << bytes[0] << " " << bytes[1] << " " << bytes[2];
  EXPECT_EQ(itemIDs(clean), (std::vector<std::string>{"w-b", "w-a", "w-zero"}));
  json::Json snap = service::job("clean").Snapshot();
  EXPECT_EQ(snap["bytes"], 10000);
  EXPECT_EQ(snap["files"], 2);
}

TEST(Runs, AScanAndACleanNeverOverlap) {
  RunProfile p;
  // Saves that fail at once keep the requests from queueing behind the disk.
  testsupport::ScopedFault fastSaves([](platform::fault::Op op, std::string_view) {
    return op == platform::fault::Op::writeFile ? platform::makeError(platform::Errc::other, "off")
                                                : platform::Error{};
  });
  constexpr int threadCount = 8, rounds = 60;
  std::atomic<int> active{0}, most{0}, runs{0}, answered{0}, roundEnd{0}, accepted{0};
  // Each run lasts until every request of its round has been answered, so a request
  // that slipped past the busy rule would overlap with it.
  p.addTarget("probe", "Probe", [&] {
    int now = ++active;
    int seen = most.load();
    while (now > seen && !most.compare_exchange_weak(seen, now)) {
    }
    ++runs;
    auto deadline = std::chrono::steady_clock::now() + 5s;
    while (answered < roundEnd && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
    --active;
    return files::PathList{};
  });
  // Pollers keep the job locks busy, as the interface's polling does, so a request can
  // be held up between looking at the other job and starting its own.
  std::atomic<bool> done{false};
  std::vector<std::thread> pollers;
  for (const char* name : {"scan", "clean", "scan", "clean"})
    pollers.emplace_back([&, name] {
      for (int n = 1; !done; ++n) {
        service::job(name).Snapshot();
        if (n % 64 == 0) std::this_thread::sleep_for(1ms);  // lets a starved waiter in
      }
    });
  testsupport::Barrier sync(threadCount);
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < rounds; ++round) {
        if (t == 0) roundEnd = (round + 1) * threadCount;
        sync.arrive_and_wait();  // every thread asks at the same instant
        service::Response r = p.post((t + round) % 2 ? handleClean : handleScan, "{\"ids\":[\"probe\"]}");
        if (r.status == 200) ++accepted;
        else EXPECT_EQ(r.status, 409);
        ++answered;
        sync.arrive_and_wait();
        if (t == 0)
          for (int i = 0; i < 5000 && (service::job("scan").Running() || service::job("clean").Running()); ++i)
            std::this_thread::sleep_for(1ms);
        sync.arrive_and_wait();
      }
    });
  for (auto& thread : threads) thread.join();
  done = true;
  for (auto& poller : pollers) poller.join();
  waitIdle();
  EXPECT_EQ(most.load(), 1);
  EXPECT_EQ(runs.load(), accepted.load());
  EXPECT_EQ(accepted.load(), rounds);  // exactly one request of each round wins
}

}  // namespace cleaner
