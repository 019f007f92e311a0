/*
 * Job functions are started on real Job objects and their status is read back, as a Json value or
 * as encoded text, before, during and after a run. Start returns while the function is still
 * going, so the tests pace it: a Gate holds it at a known point, and waitEnded polls until the job
 * no longer runs. Jobs come from freshJob and are kept for good, because a task may outlast its
 * test. The last tests read the process-wide job table and its HTTP handler.
 */
#include "service/job.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <stdexcept>
#include <thread>

#include "call.h"

using namespace std::chrono_literals;
using service::test::call;
using service::test::request;

namespace service {
namespace {

using json::encodeJSON;

// Polls every millisecond and has no time limit, so a gated job must be released before this is
// called, or the test hangs.
void waitEnded(Job& job) {
  while (job.Running()) std::this_thread::sleep_for(1ms);
}

// A job function that reports, tells the test it has begun, and ends when released.
struct Gate {
  // A promise can be set once only, so a Gate serves a single run of fn; each test that needs one
  // makes its own.
  std::promise<void> begun;
  std::promise<void> release;
  // Taken from release, which must therefore be declared first. Being shared, it can be waited on
  // by a function other than fn's, as StartingAgain does.
  std::shared_future<void> released{release.get_future().share()};

  JobFunction fn(JobOutcome outcome) {
    return [this, outcome](Job& job) {
      job.SetPhase("working");
      job.files += 2;
      job.bytes += 300;
      // Comes after the phase and the counters, so a test that has waited for begun is sure to see
      // "working", 2 and 300.
      begun.set_value();
      released.wait();
      return outcome;
    };
  }
};

// Jobs of the tests live as long as the process: their tasks may still be finishing
// when a test returns.
Job& freshJob() {
  // Each Job has its own allocation, so references handed out earlier stay valid when the vector
  // grows.
  static std::vector<std::unique_ptr<Job>> all;
  all.push_back(std::make_unique<Job>());
  return *all.back();
}

TEST(Job, NeverRunShowsTheEmptyStatusAndTheLongestDuration) {
  // The elapsed value is the greatest signed 64-bit count of nanoseconds, 9223372036854775807, cut
  // to whole milliseconds.
  EXPECT_EQ(encodeJSON(freshJob().Snapshot()),
            "{\"bytes\":0,\"elapsedMs\":9223372036854,\"error\":\"\",\"files\":0,\"phase\":\"\",\"result\":null,"
            "\"running\":false}");
}

// Work that reports to a files::Progress shows in the status as if it reported to the job.
TEST(Job, LendsItsCountersAndPhaseAsAProgress) {
  Job& job = freshJob();
  const files::Progress progress = job.progress();
  progress.files += 2;
  progress.bytes += 300;
  progress.setPhase("working");
  const Json s = job.Snapshot();
  EXPECT_EQ(s["files"], 2);
  EXPECT_EQ(s["bytes"], 300);
  EXPECT_EQ(s["phase"], "working");
}

TEST(Job, StartIsRefusedWhileRunningAndChangesNothing) {
  Job& job = freshJob();
  Gate gate;
  // The function waits at the gate, so the job is certain to be running when the second Start is
  // tried.
  ASSERT_TRUE(job.Start(gate.fn({nullptr, ""})));
  gate.begun.get_future().wait();
  const Json before = job.Snapshot();
  bool ranSecond = false;
  EXPECT_FALSE(job.Start([&](Job&) {
    ranSecond = true;
    return JobOutcome{};
  }));
  const Json after = job.Snapshot();
  EXPECT_EQ(after["running"], true);
  EXPECT_EQ(after["phase"], "working");
  EXPECT_EQ(after["files"], 2);
  EXPECT_EQ(after["bytes"], 300);
  // Time may pass between the two snapshots, so elapsedMs is the one field that may grow; a
  // restart by the refused call could show as a smaller value.
  EXPECT_GE(after["elapsedMs"].get<std::int64_t>(), before["elapsedMs"].get<std::int64_t>());
  gate.release.set_value();
  waitEnded(job);
  EXPECT_FALSE(ranSecond);
}

TEST(Job, ElapsedGrowsWhileRunningAndStopsAtTheEnd) {
  Job& job = freshJob();
  Gate gate;
  ASSERT_TRUE(job.Start(gate.fn({nullptr, ""})));
  gate.begun.get_future().wait();
  const auto first = job.Snapshot()["elapsedMs"].get<std::int64_t>();
  // elapsedMs counts whole milliseconds, so the two readings must lie more than one apart for the
  // strict comparison to hold.
  std::this_thread::sleep_for(5ms);
  const auto second = job.Snapshot()["elapsedMs"].get<std::int64_t>();
  EXPECT_GT(second, first);
  gate.release.set_value();
  waitEnded(job);
  const auto ended = job.Snapshot()["elapsedMs"].get<std::int64_t>();
  std::this_thread::sleep_for(5ms);
  // A second 5 ms pause after the end must leave the value as it was: the time is fixed when the
  // run ends, not when it is asked for.
  EXPECT_EQ(job.Snapshot()["elapsedMs"].get<std::int64_t>(), ended);
  EXPECT_GE(ended, second);
}

TEST(Job, ResultAndFailureAreBothShown) {
  Job& job = freshJob();
  ASSERT_TRUE(job.Start([](Job& j) {
    j.files += 1;
    return JobOutcome{Json{{"total", 7}, {"bytes", 1}}, "That folder can't be opened."};
  }));
  waitEnded(job);
  Json s = job.Snapshot();
  EXPECT_EQ(s["running"], false);
  EXPECT_EQ(s["error"], "That folder can't be opened.");
  // The result keeps its keys in the order given, "total" before "bytes", and its own "bytes"
  // stays apart from the job's counter of that name.
  EXPECT_EQ(encodeJSON(s["result"]), "{\"total\":7,\"bytes\":1}");
  EXPECT_EQ(s["files"], 1);
}

// A long result comes encoded: the status carries its text as it is, in the place and
// with the escapes that a Json result gets.
TEST(Job, AnEncodedResultIsServedAsItCame) {
  Job& job = freshJob();
  const std::string text = "{\"groups\":[{\"path\":\"a\\u003cb\"}],\"files\":2}";
  ASSERT_TRUE(job.Start([&](Job& j) {
    j.SetPhase("done");
    return JobOutcome{nullptr, "", text};
  }));
  waitEnded(job);
  const std::string s = job.SnapshotJSON();
  // Comparing from "phase" to the end leaves out elapsedMs, whose value can't be foretold, and
  // pins the result between phase and running.
  EXPECT_EQ(s.substr(s.find("\"phase\"")), "\"phase\":\"done\",\"result\":" + text + ",\"running\":false}");
  EXPECT_EQ(encodeJSON(job.Snapshot()), s);
  EXPECT_EQ(job.Snapshot()["result"]["groups"][0]["path"], "a<b");
}

TEST(Job, AnEscapingFailureEndsTheRunAndTheJobCanRunAgain) {
  Job& job = freshJob();
  ASSERT_TRUE(job.Start([](Job& j) -> JobOutcome {
    j.SetPhase("half way");
    throw std::runtime_error("boom");
  }));
  waitEnded(job);
  Json s = job.Snapshot();
  EXPECT_EQ(s["error"], "internal error: boom");
  EXPECT_TRUE(s["result"].is_null());
  EXPECT_EQ(s["phase"], "half way");

  // An int has no what(), so the status says "unknown". That Start succeeds also shows that the
  // first exception didn't leave the job marked as running.
  ASSERT_TRUE(job.Start([](Job&) -> JobOutcome { throw 42; }));
  waitEnded(job);
  EXPECT_EQ(job.Snapshot()["error"], "internal error: unknown");
}

TEST(Job, StartingAgainClearsTheLastStatusAtOnce) {
  Job& job = freshJob();
  ASSERT_TRUE(job.Start([](Job& j) {
    j.SetPhase("done");
    j.files += 5;
    j.bytes += 500;
    return JobOutcome{Json{{"total", 1}}, "failed"};
  }));
  waitEnded(job);
  Gate gate;
  // The new run waits before doing anything, so what the snapshot shows is Start's work.
  ASSERT_TRUE(job.Start([&gate](Job&) {
    gate.released.wait();
    return JobOutcome{};
  }));
  EXPECT_EQ(encodeJSON(job.Snapshot()).substr(0, 10), "{\"bytes\":0");
  Json s = job.Snapshot();
  EXPECT_EQ(s["running"], true);
  EXPECT_EQ(s["phase"], "");
  EXPECT_EQ(s["files"], 0);
  EXPECT_EQ(s["error"], "");
  EXPECT_TRUE(s["result"].is_null());
  // Below the value of a job never run, so Start has set the start time before it returns.
  EXPECT_LT(s["elapsedMs"].get<std::int64_t>(), 9223372036854);
  gate.release.set_value();
  waitEnded(job);
}

TEST(JobTable, HoldsExactlyTheFourJobs) {
  ASSERT_EQ(jobs().size(), 4u);
  for (const char* name : {"scan", "clean", "disk", "duplicates"}) {
    EXPECT_EQ(jobs().count(name), 1u) << name;
    // Compares addresses: job(name) must give the table's own entry, not another Job with equal
    // status.
    EXPECT_EQ(&job(name), &jobs().at(name));
  }
}

TEST(JobTable, HandleJobAnswersTheSnapshotOrNoSuchJob) {
  Request r = request("GET", "/api/job/disk");
  // No router takes part here, so the test sets the path value that handleJob looks up.
  r.pathValues["name"] = "disk";
  Response ok = call(handleJob, r);
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.header("Cache-Control"), "no-store");
  // No test here starts the disk job, so its elapsed time stands still and the two snapshots are
  // equal.
  EXPECT_EQ(ok.body, encodeJSON(job("disk").Snapshot()) + "\n");

  // Names must match to the letter: case, a trailing space or an empty name each lead to 404.
  for (const char* name : {"Scan", "SCAN", "scan ", "", "jobs"}) {
    r.pathValues["name"] = name;
    Response missing = call(handleJob, r);
    EXPECT_EQ(missing.status, 404) << name;
    EXPECT_EQ(missing.body, "{\"error\":\"no such job\"}\n");
  }
}

}  // namespace
}  // namespace service
