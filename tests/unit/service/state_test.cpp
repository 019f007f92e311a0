/*
 * Checks the saved state from its JSON text up to the handlers that change it. The fixture points
 * LOCALAPPDATA at a temporary folder, so the one savedState() shared by the whole process, and the
 * handlers that use it, read and write a state.json there. Most tests put a state in memory, make
 * a change through update() or a handler, then compare memory and file separately. Failed writes
 * and renames are injected through platform::fault, and a second process is played by another
 * service::SavedState on the same folder.
 */
#include "service/state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "service/data_dir.h"
#include "call.h"
#include "platform/fault.h"
#include "platform/file_lock.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "support/fixture.h"

using service::test::call;
using service::test::request;

namespace service {
namespace {

using json::encodeJSON;
using json::parseJSON;

// Exact text of a zero State: no newline at the end, and no "keep" member because there are no
// rules.
constexpr const char* emptyFile =
    "{\n"
    "  \"totalFreed\": 0,\n"
    "  \"cleans\": 0,\n"
    "  \"lastScan\": 0,\n"
    "  \"lastJunk\": 0,\n"
    "  \"lastClean\": 0,\n"
    "  \"selected\": {},\n"
    "  \"oldTempOnly\": false\n"
    "}";

// A data folder of the test's own, and a fresh State.
class SavedState : public ::testing::Test {
 protected:
  // savedState() outlives each test, so it is cleared before and after, or one test's values would
  // leak into the next.
  void SetUp() override { setState(State{}); }
  void TearDown() override { setState(State{}); }

  // Changes memory only. Tests rely on that when they expect "<missing>" or an older text in the
  // file after calling it.
  static void setState(State s) { savedState().replace(std::move(s)); }
  static State state() { return savedState().snapshot(); }
  // A change that alters nothing is still written, which makes an empty update a plain save.
  static void save() {
    savedState().update([](State&) {});
  }

  std::string path() const { return platform::joinPath(home.path(), "Vantle", "state.json"); }
  // A failed read gives "<missing>", so a comparison fails with a readable text and tests can
  // assert that no file was made.
  std::string fileText() const {
    auto text = platform::readFile(path());
    return text.ok() ? text.value() : "<missing>";
  }
  bool writeStateFile(const std::string& text) const { return testsupport::writeFile(path(), text); }
  std::vector<std::string> dataFiles() const { return testsupport::listNames(platform::dirName(path())); }
  // Reads the disk, not savedState(), so tests that use savers of their own can check what really
  // reached the file.
  State fileState() const {
    State s;
    decodeStateFile(fileText(), s);
    return s;
  }

  // Gives every field but Keep a value other than its default, so a field lost on the way shows.
  // The key "b&<x>" needs escaping in the file, and its false must be kept, not dropped as if it
  // were absent.
  static State sample() {
    State s;
    s.TotalFreed = 1000;
    s.Cleans = 3;
    s.LastScan = 1700000000000;
    s.LastJunk = 55;
    s.LastClean = 1700000001000;
    s.Selected = {{"user-temp", true}, {"b&<x>", false}};
    s.OldTempOnly = true;
    return s;
  }

  // Must stay above local: members are built in order of declaration and local reads home.path().
  // Destruction runs the other way, so local goes before the folder does.
  testsupport::TempDir home;
  testsupport::ScopedEnv local{"LOCALAPPDATA", home.path()};
};

// Compares field by field so that a failure names the field. A field added to State must be added
// here too, or these tests will not notice when it is lost.
void expectSame(const State& got, const State& want) {
  EXPECT_EQ(got.TotalFreed, want.TotalFreed);
  EXPECT_EQ(got.Cleans, want.Cleans);
  EXPECT_EQ(got.LastScan, want.LastScan);
  EXPECT_EQ(got.LastJunk, want.LastJunk);
  EXPECT_EQ(got.LastClean, want.LastClean);
  EXPECT_EQ(got.Selected, want.Selected);
  EXPECT_EQ(got.OldTempOnly, want.OldTempOnly);
  EXPECT_EQ(got.Keep, want.Keep);
}

// Keep rules as a file may hold them: one that the cleaner reads, and two it cannot.
std::vector<Json> someRules() {
  // Tests pick these by index, so the order matters: 0 is the usable rule, 1 the bare number 5, 2
  // the relative path with an extra member. In the raw strings the doubled backslashes are JSON
  // escapes, so the first path is C:\Temp\keep.
  return {Json::parse(R"({"target":"user-temp","path":"C:\\Temp\\keep"})"), Json(5),
          Json::parse(R"({"target":"x","path":"relative","note":"mine"})")};
}

TEST_F(SavedState, DataFolderAndStatePathFollowLocalAppData) {
  const std::string dir = platform::joinPath(home.path(), "Vantle");
  EXPECT_EQ(dataDir(), dir);
  // The temporary home starts out empty, so the folder can only come from the dataDir() call
  // above.
  EXPECT_TRUE(platform::exists(dir));
  EXPECT_EQ(statePath(), platform::joinPath(dir, "state.json"));
}

TEST_F(SavedState, FileBytes) {
  EXPECT_EQ(encodeStateFile(State{}), emptyFile);
  EXPECT_EQ(encodeStateFile(sample()),
            "{\n"
            "  \"totalFreed\": 1000,\n"
            "  \"cleans\": 3,\n"
            "  \"lastScan\": 1700000000000,\n"
            "  \"lastJunk\": 55,\n"
            "  \"lastClean\": 1700000001000,\n"
            "  \"selected\": {\n"
            "    \"b\\u0026\\u003cx\\u003e\": false,\n"
            "    \"user-temp\": true\n"
            "  },\n"
            "  \"oldTempOnly\": true\n"
            "}");
  // The same members in the same order on one line: this is the form the settings handler answers
  // with, while the indented one goes to disk.
  EXPECT_EQ(encodeJSON(Json(State{})),
            "{\"totalFreed\":0,\"cleans\":0,\"lastScan\":0,\"lastJunk\":0,\"lastClean\":0,\"selected\":{},"
            "\"oldTempOnly\":false}");
}

TEST_F(SavedState, KeepRulesFollowThePreferenceOnlyWhenThereAreAny) {
  State s = sample();
  s.Keep = someRules();
  // The text without rules ends in "true", a newline and "}". Cutting those last two characters
  // leaves "true", after which the comma and the keep list follow, so everything before the list
  // must be unchanged.
  EXPECT_EQ(encodeStateFile(s), encodeStateFile(sample()).substr(0, encodeStateFile(sample()).size() - 2) +
                                    ",\n"
                                    "  \"keep\": [\n"
                                    "    {\n"
                                    "      \"target\": \"user-temp\",\n"
                                    "      \"path\": \"C:\\\\Temp\\\\keep\"\n"
                                    "    },\n"
                                    "    5,\n"
                                    "    {\n"
                                    "      \"target\": \"x\",\n"
                                    "      \"path\": \"relative\",\n"
                                    "      \"note\": \"mine\"\n"
                                    "    }\n"
                                    "  ]\n"
                                    "}");
  State back;
  // The round trip must keep even what is no rule: the bare 5 and the unknown "note" member come
  // back as they were.
  ASSERT_TRUE(decodeStateFile(encodeStateFile(s), back));
  expectSame(back, s);
}

TEST_F(SavedState, LoadTakesWhatItCan) {
  State fiveFreed;
  fiveFreed.TotalFreed = 5;
  State picked;
  picked.Selected = {{"a", true}, {"c", false}};
  State exact;
  exact.TotalFreed = 1;
  exact.OldTempOnly = true;
  State kept;
  kept.Keep = someRules();
  State oneRule;
  oneRule.Keep = {someRules()[0]};
  // Two kinds of damage are told apart. A member of the wrong type is skipped and the rest still
  // loads, as with "cleans":"x" beside totalFreed 5; text that is not one whole JSON object gives
  // the zero state. Numbers must be written as integers, so 1e3 is skipped like 1.5 although it
  // equals 1000. With both TotalFreed 2 and totalFreed 1 present, the exact spelling wins and
  // gives 1.
  const struct {
    const char* name;
    const char* text;
    State want;
  } table[] = {
      {"wrong type skipped", R"({"cleans":"x","totalFreed":5})", fiveFreed},
      {"selected null", R"({"selected":null,"totalFreed":5})", fiveFreed},
      {"selected wrong type", R"({"selected":[1],"totalFreed":5})", fiveFreed},
      {"not JSON", "{\"totalFreed\":5", State{}},
      {"text after the value", R"({"totalFreed":5} x)", State{}},
      {"not an object", "[5]", State{}},
      {"empty file", "", State{}},
      {"fraction is no integer", R"({"totalFreed":5,"cleans":1.5,"lastScan":1e3})", fiveFreed},
      {"extra members ignored", R"({"x":1,"totalFreed":5,"oldTempOnly":"yes"})", fiveFreed},
      {"names ignore case", R"({"TOTALFREED":5})", fiveFreed},
      {"exact name preferred", R"({"TotalFreed":2,"totalFreed":1,"OLDTEMPONLY":true})", exact},
      {"selection entries of the wrong type skipped", R"({"selected":{"a":true,"b":"x","c":false,"d":null}})",
       picked},
      {"keep rules as they stand, those that are no rule too",
       R"({"keep":[{"target":"user-temp","path":"C:\\Temp\\keep"},5,{"target":"x","path":"relative","note":"mine"}]})",
       kept},
      {"a keep rule without its list", R"({"keep":{"target":"user-temp","path":"C:\\Temp\\keep"}})", oneRule},
      {"keep null", R"({"keep":null,"totalFreed":5})", fiveFreed},
      {"a file written before keep rules", R"({"totalFreed":5,"oldTempOnly":false})", fiveFreed},
  };
  // An unknown member is normally ignored, but 100 arrays inside each other make the whole file
  // refused, so totalFreed 5 is lost with it.
  const std::string deep = R"({"totalFreed":5,"x":)" + std::string(100, '[') + std::string(100, ']') + "}";
  for (const auto& c : table) {
    SCOPED_TRACE(c.name);
    // Starts from a full state so that loading must clear what the file does not give; values left
    // over from memory would fail the comparison.
    setState(sample());
    ASSERT_TRUE(writeStateFile(c.text));
    loadState();
    expectSame(state(), c.want);
  }
  SCOPED_TRACE("nested too deep");
  ASSERT_TRUE(writeStateFile(deep));
  loadState();
  expectSame(state(), State{});
}

TEST_F(SavedState, NoFileGivesTheZeroStateAndTheFirstChangeWritesIt) {
  setState(sample());
  loadState();
  expectSame(state(), State{});
  // Loading a missing file must not create it; only a change does.
  EXPECT_EQ(fileText(), "<missing>");
  // The counts are already zero here, so this also shows that a reset which alters nothing is
  // written.
  call(handleStatsReset, request("POST", "/api/stats/reset"));
  EXPECT_EQ(fileText(), emptyFile);
}

TEST_F(SavedState, SaveThenLoadGivesTheSameState) {
  setState(sample());
  save();
  EXPECT_EQ(fileText(), encodeStateFile(sample()));
  // The lock file stays behind after a save, so it belongs in the list; any third name would be a
  // leftover.
  EXPECT_EQ(dataFiles(), (std::vector<std::string>{"state.json", "state.json.lock"})) << "no stray temporary file";
  // Empties memory first, so the sample can only come back from the file.
  setState(State{});
  loadState();
  expectSame(state(), sample());
}

TEST_F(SavedState, FailedSavesLeaveTheOldFile) {
  // "old" is not a state any save could produce, so finding it afterwards proves the file was not
  // touched.
  ASSERT_TRUE(writeStateFile("old"));
  setState(sample());
  {
    // Returning an empty Error lets an operation go ahead; only writeFile fails here, before the
    // new text is complete.
    testsupport::ScopedFault fault([](platform::fault::Op op, std::string_view) {
      return op == platform::fault::Op::writeFile ? platform::makeError(platform::Errc::denied, "denied")
                                                  : platform::Error{};
    });
    save();
  }
  EXPECT_EQ(fileText(), "old");
  EXPECT_EQ(dataFiles(), (std::vector<std::string>{"state.json", "state.json.lock"})) << "no stray temporary file";
  {
    // Now the write succeeds and the rename fails, so a finished temporary file exists at that
    // moment and has to be removed.
    testsupport::ScopedFault fault([](platform::fault::Op op, std::string_view) {
      return op == platform::fault::Op::rename ? platform::makeError(platform::Errc::denied, "denied")
                                               : platform::Error{};
    });
    save();
  }
  EXPECT_EQ(fileText(), "old");
  EXPECT_EQ(dataFiles(), (std::vector<std::string>{"state.json", "state.json.lock"})) << "no stray temporary file";
  // Memory keeps the change even though neither save reached the disk.
  expectSame(state(), sample());
}

// Each change is saved before the next one starts: the file ends with the last.
TEST_F(SavedState, ChangesFromManyThreadsAllReachTheFile) {
  constexpr int threadCount = 4, rounds = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < threadCount; ++t)
    threads.emplace_back([] {
      for (int i = 0; i < rounds; ++i) savedState().update([](State& s) { ++s.Cleans; });
    });
  for (auto& thread : threads) thread.join();
  // 4 threads times 25 rounds gives 100; a lost increment would leave less.
  EXPECT_EQ(state().Cleans, threadCount * rounds);
  // If an older snapshot were written after a newer one, the file would hold a smaller count than
  // memory.
  EXPECT_EQ(fileText(), encodeStateFile(state()));
}

// A change made while the save before it is held up waits for that save, so the older
// state can never be written last.
TEST_F(SavedState, AChangeWaitsForTheSaveBeforeIt) {
  // A handshake between threads: held tells the test that the first save has reached its write,
  // and release lets that write go on.
  std::promise<void> held, release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<int> writes{0};
  testsupport::ScopedFault fault([&](platform::fault::Op op, std::string_view) {
    // Only the first write blocks. The && keeps other operations out of the count, and a second
    // held.set_value() would throw.
    if (op == platform::fault::Op::writeFile && writes++ == 0) {
      held.set_value();
      released.wait();
    }
    return platform::Error{};
  });
  std::thread first([] { savedState().update([](State& s) { s.Cleans = 1; }); });
  // Without this wait the second change could get in first, and the test would hold up the wrong
  // save.
  held.get_future().wait();
  auto second = std::async(std::launch::async, [] { savedState().update([](State& s) { s.Cleans = 2; }); });
  // A timeout is the wanted result, so a slow machine cannot make this fail. It is EXPECT rather
  // than ASSERT because returning here would destroy a thread not yet joined, which ends the
  // program.
  EXPECT_EQ(second.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
      << "the second change was saved while the first save was still being written";
  // Has to come before the join, since the first thread is blocked until then.
  release.set_value();
  first.join();
  second.wait();
  EXPECT_EQ(fileText(), encodeStateFile(state()));
  EXPECT_EQ(state().Cleans, 2);
}

TEST_F(SavedState, SettingsChangeOnlyWhatIsGiven) {
  const struct {
    const char* body;
    bool want;
  } table[] = {
      {"{}", false},
      {R"({"oldTempOnly":null})", false},
      {R"({"oldTempOnly":true,"x":1})", true},
      {R"({"OldTempOnly":true})", true},
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.body);
    setState(State{});
    // A text no save would write, so the check on the file below can tell a rewrite from a file
    // left alone.
    ASSERT_TRUE(writeStateFile("old"));
    Response r = call(handleSettings, request("POST", "/api/settings", c.body));
    State want;
    want.OldTempOnly = c.want;
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("Cache-Control"), "no-store");
    // The answer is the whole state, not just the setting that was sent.
    EXPECT_EQ(r.body, encodeJSON(Json(want)) + "\n");
    EXPECT_EQ(fileText(), encodeStateFile(want));  // rewritten even when nothing changed
  }
  // The preference survives a restart.
  setState(State{});
  // Depends on the last table row, which left oldTempOnly true in the file.
  loadState();
  EXPECT_TRUE(state().OldTempOnly);
}

TEST_F(SavedState, SettingsRefuseABadBody) {
  setState(sample());
  ASSERT_TRUE(writeStateFile("old"));
  // An empty body is refused although "{}" is accepted, and so is a number in place of the
  // boolean; none of these may change memory or file.
  for (const char* body : {"", "nope", R"({"oldTempOnly":"yes"})", R"({"oldTempOnly":1})", "[true]"}) {
    SCOPED_TRACE(body);
    Response r = call(handleSettings, request("POST", "/api/settings", body));
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.body, "{\"error\":\"bad request\"}\n");
  }
  expectSame(state(), sample());
  EXPECT_EQ(fileText(), "old");
}

TEST_F(SavedState, StatsResetKeepsTheLastScan) {
  setState(sample());
  // The body is not JSON and the request still succeeds, so the handler does not depend on it.
  Response r = call(handleStatsReset, request("POST", "/api/stats/reset", "ignored"));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "{\"ok\":true}\n");
  State want = sample();
  want.TotalFreed = 0;
  want.Cleans = 0;
  want.LastClean = 0;
  expectSame(state(), want);
  EXPECT_EQ(fileText(), encodeStateFile(want));
}

// Two processes on one data folder, as two savers here: each change is made to the file as
// it stands, so neither loses the other's counts, and whoever reads the file meanwhile
// finds it whole.
TEST_F(SavedState, TwoSaversOnOneDataFolderLoseNothing) {
  ASSERT_TRUE(writeStateFile(encodeStateFile(sample())));
  // The qualified name is needed: inside these tests plain SavedState means the fixture.
  service::SavedState first, second;
  first.replace(sample());
  second.replace(sample());
  constexpr int rounds = 30;
  std::atomic<bool> done{false};
  // Filled only by the reader thread and looked at after its join, so it needs no lock.
  std::vector<std::string> torn;
  std::thread reader([&] {
    while (!done) {
      auto text = platform::readFile(path());
      Json parsed;
      if (!text.ok() || !parseJSON(text.value(), parsed) || !parsed.is_object())
        torn.push_back(text.ok() ? "\"" + text.value() + "\"" : text.error.text);
    }
  });
  // The savers add 1 and 1000 bytes a round, so a wrong total also tells whose changes were lost.
  auto run = [](service::SavedState& saver, std::int64_t bytes) {
    for (int i = 0; i < rounds; ++i)
      saver.update([bytes](State& s) {
        s.TotalFreed += bytes;
        s.Cleans += 1;
      });
  };
  std::thread a(run, std::ref(first), 1), b(run, std::ref(second), 1000);
  a.join();
  b.join();
  // Set only once both writers have finished, so the reader keeps reading for as long as there are
  // writes.
  done = true;
  reader.join();
  State want = sample();
  // 30 rounds of 1 + 1000 add 30030, giving 31030 with the sample's 1000; Cleans goes from 3 to
  // 63.
  want.TotalFreed += rounds * 1001;
  want.Cleans += 2 * rounds;
  expectSame(fileState(), want);
  // The message is evaluated only on failure, so front() is never called on an empty list.
  EXPECT_TRUE(torn.empty()) << torn.size() << " reads found no whole file, the first: " << torn.front();
  expectSame(first.update([](State&) {}), want);  // each sees the other's counts at its next change
}

// Two processes each adding a rule, and one removing another: each change is made to the
// file as it then stands.
TEST_F(SavedState, KeepRulesOfTwoSaversMerge) {
  const std::vector<Json> rules = someRules();
  State start;
  start.Keep = {rules[1]};
  ASSERT_TRUE(writeStateFile(encodeStateFile(start)));
  service::SavedState first, second;
  first.replace(start);
  second.replace(start);
  const auto adding = [](Json rule) {
    return [rule](State& s) {
      // Adds the rule only if it is not there yet, so applying the change to a state that already
      // has it does no harm.
      if (std::find(s.Keep.begin(), s.Keep.end(), rule) == s.Keep.end()) s.Keep.push_back(rule);
    };
  };
  // The file goes from {5} to {5, rule 0}, then {5, rule 0, rule 2}, then {rule 0, rule 2}. The
  // second saver's memory still held only {5} at its turn, so writing its own copy would have
  // dropped rule 0.
  first.update(adding(rules[0]));
  second.update(adding(rules[2]));
  first.update([&](State& s) { std::erase(s.Keep, rules[1]); });
  State want;
  want.Keep = {rules[0], rules[2]};
  expectSame(fileState(), want);
  expectSame(second.update([](State&) {}), want);
}

// A change that could not be written is not lost when another process writes meanwhile:
// the next save that succeeds holds both.
TEST_F(SavedState, AChangeThatCouldNotBeSavedGoesWithTheNextSave) {
  setState(sample());
  ASSERT_TRUE(writeStateFile(encodeStateFile(sample())));
  {
    testsupport::ScopedFault full([](platform::fault::Op op, std::string_view) {
      return op == platform::fault::Op::writeFile ? platform::makeError(platform::Errc::other, "disk full")
                                                  : platform::Error{};
    });
    // Memory now has 1005 freed while the file still says 1000.
    savedState().update([](State& s) { s.TotalFreed += 5; });
  }
  service::SavedState other;
  // This saver starts from a zero state but changes what the file holds, so it writes 1007.
  other.update([](State& s) { s.TotalFreed += 7; });
  State want = sample();
  // 1000 + 5 + 7. Writing memory over the file would lose the 7, and taking the file alone would
  // lose the 5; the unsaved change has to be applied on top of the file.
  want.TotalFreed += 12;
  want.Cleans += 1;
  expectSame(savedState().update([](State& s) { s.Cleans += 1; }), want);
  expectSame(fileState(), want);
}

// A holder of the lock between processes that never lets go delays a save, never stops it.
TEST_F(SavedState, ALockHeldElsewhereNeverHoldsUpASaveForGood) {
  dataDir();  // made, for the lock file
  auto held = platform::tryLockFile(path() + ".lock");
  ASSERT_TRUE(held.ok()) << held.error.text;
  // Run on another thread so that the wait below can be given a limit.
  auto saved = std::async(std::launch::async, [] { savedState().update([](State& s) { s.Cleans = 9; }); });
  const bool answered = saved.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  // Let go before the assertion: the future from std::async waits for its task when destroyed, so
  // a save stuck on the lock would otherwise hang the test instead of failing it.
  held.value() = platform::FileLock();
  ASSERT_TRUE(answered) << "the save waited for the lock for ever";
  EXPECT_EQ(fileState().Cleans, 9);
}

// A data folder that never takes a write keeps every change in memory, however many.
TEST_F(SavedState, ChangesThatCannotBeWrittenStayInMemory) {
  // A readable file with zero counts: if a failed save fell back to it, the changes below would
  // vanish from memory.
  ASSERT_TRUE(writeStateFile(emptyFile));
  testsupport::ScopedFault readOnly([](platform::fault::Op op, std::string_view) {
    return op == platform::fault::Op::writeFile ? platform::makeError(platform::Errc::denied, "read-only")
                                                : platform::Error{};
  });
  // A change of another kind before the thousand counts, to show that early changes are not pushed
  // out by later ones.
  savedState().update([](State& s) { s.OldTempOnly = true; });
  for (int i = 0; i < 1000; ++i) savedState().update([](State& s) { s.Cleans += 1; });
  EXPECT_TRUE(state().OldTempOnly);
  EXPECT_EQ(state().Cleans, 1000);
  EXPECT_EQ(fileText(), emptyFile);
}

TEST_F(SavedState, AnUnwritableDataFolderStillAnswers) {
  testsupport::ScopedFault fault([](platform::fault::Op op, std::string_view) {
    return op == platform::fault::Op::writeFile ? platform::makeError(platform::Errc::denied, "read-only")
                                                : platform::Error{};
  });
  setState(sample());
  Response settings = call(handleSettings, request("POST", "/api/settings", R"({"oldTempOnly":false})"));
  // The handler answers 200 although nothing was written; the change counts as made because memory
  // holds it.
  EXPECT_EQ(settings.status, 200);
  Response reset = call(handleStatsReset, request("POST", "/api/stats/reset"));
  EXPECT_EQ(reset.status, 200);
  EXPECT_EQ(state().OldTempOnly, false);
  EXPECT_EQ(state().Cleans, 0);
  EXPECT_EQ(fileText(), "<missing>");
}

}  // namespace
}  // namespace service
