// Every call that consults the failure hook reports the hook's failure, does nothing,
// and names what it was asked to work on.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "platform/fault.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/recycle_bin.h"
#include "platform/system.h"
#include "support/fixture.h"

namespace {

using platform::Errc;
using platform::fault::Op;
using testsupport::TempDir;

// What the hook was last told and how often it was called. A new one is made for each case, so
// calls counts a single case.
struct Seen {
  Op op{};
  std::string arg;
  int calls = 0;
};

// Runs each call of the table once under a hook that fails everything, then looks at the folder to
// see that nothing was changed.
TEST(FaultHook, EveryListedCallReportsTheInjectedFailureAndDoesNothing) {
  TempDir tmp;
  ASSERT_TRUE(testsupport::writeFile(tmp.sub("f.txt"), "data"));
  ASSERT_TRUE(testsupport::makeDir(tmp.sub("sub")));
  // Opened before a hook is in place, because openDir consults the hook too, and the calls that
  // work relative to a folder need a real handle.
  auto root = platform::openDir(tmp.path(), platform::Follow::no);
  ASSERT_TRUE(root.ok());

  // The op and arg are what the hook should be told. Each call is reduced to its Error, so that
  // functions returning a Result fit the same table.
  struct Case {
    const char* what;
    Op op;
    std::string arg;
    std::function<platform::Error()> call;
  };
  // The expected arg follows the call: a full path for calls by path, the bare entry name for the
  // ones relative to a handle, the empty string where there is no name to give. A rename reports
  // its destination, g.txt, and not its source.
  const Case cases[] = {
      {"openDir", Op::openDir, tmp.path(), [&] { return platform::openDir(tmp.path(), platform::Follow::no).error; }},
      {"openDirAt", Op::openDir, "sub", [&] { return platform::openDirAt(root.value(), "sub").error; }},
      {"listDir", Op::listDir, "", [&] {
         std::vector<platform::DirEntry> out;
         return platform::listDir(root.value(), out);
       }},
      {"removeFileAt", Op::removeFile, "f.txt", [&] { return platform::removeFileAt(root.value(), "f.txt"); }},
      {"removeDirAt", Op::removeDir, "sub", [&] { return platform::removeDirAt(root.value(), "sub"); }},
      {"writeFileDurable", Op::writeFile, tmp.sub("f.txt"), [&] { return platform::writeFileDurable(tmp.sub("f.txt"), "x"); }},
      {"renameReplace", Op::rename, tmp.sub("g.txt"), [&] { return platform::renameReplace(tmp.sub("f.txt"), tmp.sub("g.txt")); }},
      {"queryRecycleBin", Op::queryRecycleBin, "", [] { return platform::queryRecycleBin().error; }},
      {"emptyRecycleBin", Op::emptyRecycleBin, "", [] { return platform::emptyRecycleBin(); }},
      {"startProcess", Op::startProcess, "no-such-program", [] { return platform::startProcess("no-such-program", {}).error; }},
  };
  for (const Case& c : cases) {
    Seen seen;
    {
      testsupport::ScopedFault fault([&](Op op, std::string_view arg) {
        // The right side is built from the old count before the assignment, so calls goes from 0
        // to 1 and a second consultation would make it 2.
        seen = {op, std::string(arg), seen.calls + 1};
        return platform::makeError(Errc::denied, "injected");
      });
      platform::Error e = c.call();
      EXPECT_EQ(e.code, Errc::denied) << c.what;
      EXPECT_EQ(e.text, "injected") << c.what;
    }
    EXPECT_EQ(seen.calls, 1) << c.what;
    EXPECT_EQ(seen.op, c.op) << c.what;
    EXPECT_EQ(seen.arg, c.arg) << c.what;
  }
  // With the failures ignored, f.txt and sub would be gone, g.txt would be there or f.txt would
  // hold "x".
  EXPECT_EQ(testsupport::listNames(tmp.path()), (std::vector<std::string>{"f.txt", "sub"}));
  EXPECT_EQ(platform::readFile(tmp.sub("f.txt")).value(), "data");
}

// An empty Error from the hook means carry on: openDir succeeds under a hook that fails removeFile
// alone. Once the scope has ended, even removeFile goes through.
TEST(FaultHook, AnEmptyFailureLetsTheCallThroughAndNoHookMeansNoInjection) {
  TempDir tmp;
  {
    testsupport::ScopedFault fault([](Op op, std::string_view) {
      return op == Op::removeFile ? platform::makeError(Errc::busy, "injected") : platform::Error{};
    });
    EXPECT_TRUE(platform::openDir(tmp.path(), platform::Follow::no).ok());
  }
  EXPECT_FALSE(platform::fault::check(Op::removeFile, "x"));
  ASSERT_TRUE(testsupport::writeFile(tmp.sub("f"), "x"));
  auto root = platform::openDir(tmp.path(), platform::Follow::no);
  EXPECT_FALSE(platform::removeFileAt(root.value(), "f"));
}

TEST(FaultHook, ElevationIsWhatTheHookAnswers) {
  // Both answers are tried, so at least one differs from the real rights of the test process and
  // must have come from the hook.
  for (bool elevated : {false, true}) {
    testsupport::ScopedFault fault(testsupport::elevation(elevated));
    EXPECT_EQ(platform::isElevated(), elevated);
  }
}

}  // namespace

// A hook that holds one call (as a test holds a clean in the middle) must not hold the
// calls of other threads.
TEST(FaultHook, AHookThatBlocksHoldsOnlyItsOwnCaller) {
  // The promise entered tells the test that the first thread is inside the hook, and release lets
  // that thread out again.
  std::promise<void> entered, release;
  std::shared_future<void> released = release.get_future().share();
  testsupport::ScopedFault fault([&](Op op, std::string_view name) {
    if (op == Op::removeFile && name == "held") {
      // A promise can be set once and a second set_value throws, so just the one call named "held"
      // may get here.
      entered.set_value();
      released.wait();
    }
    return platform::Error{};
  });
  std::thread held([] { (void)platform::fault::check(Op::removeFile, "held"); });
  // Without this wait the other call might run before the hook is occupied, and the test would
  // prove nothing.
  entered.get_future().wait();
  auto other = std::async(std::launch::async, [] { return platform::fault::check(Op::removeFile, "other"); });
  // If the hook ran under a shared lock, this would time out after 10 seconds instead of hanging.
  // It must stay an EXPECT: returning early would destroy a joinable thread, which ends the
  // program.
  EXPECT_EQ(other.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  // Has to come before the join, which would otherwise wait forever for the blocked thread.
  release.set_value();
  held.join();
}
