// The app window's life against fake browsers: a `chromium` and an `xdg-open` on a PATH
// of their own, each recording its arguments to a file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "service/access.h"
#include "platform/clock.h"
#include "program/window.h"
#include "platform/host/drive_map.h"
#include "platform/system.h"
#include "support/fixture.h"

namespace program {
namespace {

using namespace std::chrono_literals;

const std::string url = "http://127.0.0.1:4321/?t=0123456789abcdef0123456789abcdef";

std::optional<std::vector<std::string>> readLines(const std::string& hostFile) {
  std::ifstream in(hostFile);
  if (!in) return std::nullopt;
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Started programs run on their own; this waits for what they record.
std::optional<std::vector<std::string>> waitForLines(const std::string& hostFile) {
  for (int i = 0; i < 2000; ++i) {
    if (auto lines = readLines(hostFile)) return lines;
    std::this_thread::sleep_for(10ms);
  }
  return std::nullopt;
}

// Fails the whole binary rather than hang when the call never returns.
void within(std::future<void>& done, const char* what) {
  if (done.wait_for(60s) != std::future_status::ready) {
    std::fprintf(stderr, "%s did not return\n", what);
    std::_Exit(1);
  }
}

class WindowHost : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  std::string root = platform::host::hostPath(dir.path()).value;
  testsupport::ScopedEnv path{"PATH", root + "/bin"};
  testsupport::ScopedEnv local{"LOCALAPPDATA", root + "/local"};

  void SetUp() override {
    ASSERT_FALSE(root.empty());
    ASSERT_TRUE(testsupport::makeDir(dir.sub("bin")));
    service::lastPing().store(0);
    // Writes its arguments atomically, so a reader never sees half of them.
    addProgram("xdg-open", "printf '%s\\n' \"$@\" > " + root + "/open.tmp && /bin/mv " + root +
                               "/open.tmp " + root + "/open\n");
  }
  void TearDown() override { service::lastPing().store(0); }

  void addProgram(const std::string& name, const std::string& body) {
    ASSERT_TRUE(testsupport::writeFile(dir.sub("bin/" + name), "#!/bin/sh\n" + body));
    ASSERT_EQ(chmod((root + "/bin/" + name).c_str(), 0755), 0);
  }

  // A browser that records its arguments, then lives for `life` ("0" ends at once).
  void addBrowser(const std::string& life) {
    addProgram("chromium", "printf '%s\\n' \"$@\" > " + root + "/browser.tmp && /bin/mv " + root +
                               "/browser.tmp " + root + "/browser\nexec /bin/sleep " + life + "\n");
  }

  void run(const WindowTimings& t) {
    auto done = std::async(std::launch::async, [&] { runWindow(url, t); });
    within(done, "runWindow");
  }

  std::optional<std::vector<std::string>> opened() { return readLines(root + "/open"); }
};

WindowTimings timings(std::chrono::nanoseconds handoff, std::chrono::nanoseconds silence,
                      std::chrono::nanoseconds grace) {
  WindowTimings t;
  t.handoff = handoff;
  t.tick = 5ms;
  t.silence = silence;
  t.grace = grace;
  t.exitDelay = 10ms;
  return t;
}

TEST_F(WindowHost, ClosedAfterHandoffReturnsWithoutWatch) {
  addBrowser("1");
  // A watch would wait for an hour: returning at all shows there was none.
  run(timings(100ms, 1h, 1h));

  std::string profile = root + "/local/Vantle/" + (platform::isElevated() ? "ui-admin" : "ui");
  std::vector<std::string> expected = {
      "--app=" + url,
      "--user-data-dir=" + profile,
      "--window-size=1280,820",
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-background-timer-throttling",
      "--disable-renderer-backgrounding",
      "--disable-backgrounding-occluded-windows",
      "--disable-features=Translate,msEdgeSidebarV2,msUndersideButton",
  };
  EXPECT_EQ(readLines(root + "/browser"), expected);
  EXPECT_EQ(opened(), std::nullopt);
}

TEST_F(WindowHost, HandoffWithoutPingOpensDefaultBrowserAndWatches) {
  addBrowser("0");
  run(timings(1h, 1h, 50ms));
  EXPECT_TRUE(readLines(root + "/browser"));
  EXPECT_EQ(waitForLines(root + "/open"), std::vector<std::string>{url});
}

TEST_F(WindowHost, HandoffAfterPingOnlyWatches) {
  addBrowser("0");
  service::lastPing().store(unixNowNs());
  // The grace is an hour: the watch can only end through the silence rule.
  run(timings(1h, 200ms, 1h));
  EXPECT_TRUE(readLines(root + "/browser"));
  EXPECT_EQ(opened(), std::nullopt);
}

TEST_F(WindowHost, NoBrowserOpensDefaultBrowser) {
  run(timings(1h, 1h, 50ms));
  EXPECT_EQ(waitForLines(root + "/open"), std::vector<std::string>{url});
}

TEST_F(WindowHost, CloseWindowEndsTheWindowProcess) {
  addBrowser("30");
  // With no handoff time, a window that ends for any reason counts as closed.
  auto done = std::async(std::launch::async, [] { runWindow(url, timings(0ns, 1h, 1h)); });
  ASSERT_TRUE(waitForLines(root + "/browser"));
  // The process is stored just after it starts; try again until it is there. Well
  // before the browser would end by itself, or the test would prove nothing.
  for (int i = 0; i < 500 && done.wait_for(20ms) != std::future_status::ready; ++i) closeWindow();
  EXPECT_EQ(done.wait_for(0s), std::future_status::ready) << "the window process still runs";
  EXPECT_EQ(opened(), std::nullopt);
}

TEST_F(WindowHost, CloseWindowAndExitEndsWithStatusZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(closeWindowAndExit(timings(0ns, 1h, 1h)), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace program
