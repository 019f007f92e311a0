// The app window's life against fake browsers: a `chromium` and an `xdg-open` on a PATH
// of their own, each recording its arguments to a file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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
#include "platform/browser.h"
#include "platform/fs.h"
#include "platform/host/drive_map.h"
#include "platform/path.h"
#include "platform/system.h"
#include "support/fixture.h"

namespace program {
namespace {

using namespace std::chrono_literals;

const std::string token = "0123456789abcdef0123456789abcdef";
const std::string url = "http://127.0.0.1:4321/?t=" + token;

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

// A command line of the system's own programs: the test's PATH holds only stand-ins.
int shell(const std::string& line) {
  int status = std::system(("PATH=/usr/sbin:/usr/bin:/sbin:/bin; " + line).c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The address a start page leads to, as its refresh line gives it.
std::string refreshTarget(const std::string& html) {
  const std::string mark = "content=\"0; url=";
  size_t at = html.find(mark);
  if (at == std::string::npos) return "";
  at += mark.size();
  return html.substr(at, html.find('"', at) - at);
}

// A local account made for the test (root only), removed afterwards.
class OtherUser {
 public:
  OtherUser() : name_("vprobe" + std::to_string(getpid())) {
    // Another test binary may hold the account files' lock for a moment.
    for (int i = 0; i < 50 && !made_; ++i) {
      made_ = shell("useradd --system --no-create-home --shell /usr/sbin/nologin " + name_ + " 2>/dev/null") == 0;
      if (!made_) std::this_thread::sleep_for(100ms);
    }
  }
  ~OtherUser() {
    if (made_) shell("userdel " + name_ + " 2>/dev/null");
  }
  OtherUser(const OtherUser&) = delete;
  OtherUser& operator=(const OtherUser&) = delete;

  bool made() const { return made_; }
  // Runs the command as this user; redirections in `rest` are made by root.
  int run(const std::string& command, const std::string& rest = " >/dev/null 2>&1") const {
    return shell("setpriv --reuid=" + name_ + " --regid=" + name_ + " --clear-groups " + command + rest);
  }

 private:
  std::string name_;
  bool made_ = false;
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

class WindowHost : public ::testing::Test {
 protected:
  testsupport::TempDir dir;
  std::string root = platform::host::hostPath(dir.path()).value();
  testsupport::ScopedEnv path{"PATH", root + "/bin"};
  testsupport::ScopedEnv local{"LOCALAPPDATA", root + "/local"};
  // An elevated instance takes no browser from a folder like this test's.
  testsupport::ScopedFault standard{testsupport::elevation(false)};
  std::string page = root + "/local/Vantle/ui/start.html";
  std::string pageUrl = "file://" + page;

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

  // A browser that records its arguments and process id, then stays, under its own
  // command line, until the window is closed.
  void addLastingBrowser() {
    addProgram("chromium", "echo $$ > " + root + "/pid\nprintf '%s\\n' \"$@\" > " + root + "/browser.tmp && /bin/mv " +
                               root + "/browser.tmp " + root + "/browser\nwhile :; do /bin/sleep 0.1; done\n");
  }

  // Starts the window with a lasting browser, runs `check` while it is shown, then
  // closes it.
  template <class Check>
  void whileShown(Check check) {
    addLastingBrowser();
    auto done = std::async(std::launch::async, [] { EXPECT_FALSE(runWindow(url, timings(0ns, 1h, 1h))); });
    if (waitForLines(root + "/browser")) check();
    else ADD_FAILURE() << "the browser did not start";
    for (int i = 0; i < 500 && done.wait_for(20ms) != std::future_status::ready; ++i) closeWindow();
    within(done, "runWindow");
  }

  void run(const WindowTimings& t) {
    auto done = std::async(std::launch::async, [&] { EXPECT_FALSE(runWindow(url, t)); });
    within(done, "runWindow");
  }

  std::optional<std::vector<std::string>> opened() { return readLines(root + "/open"); }
};

// The window's arguments, for the start page in the profile folder `ui`.
std::vector<std::string> windowArgs(const std::string& root, const std::string& ui) {
  const std::string profile = root + "/local/Vantle/" + ui;
  return {
      "--app=file://" + profile + "/start.html",
      "--user-data-dir=" + profile,
      "--window-size=1280,820",
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-background-timer-throttling",
      "--disable-renderer-backgrounding",
      "--disable-backgrounding-occluded-windows",
      "--disable-features=Translate,msEdgeSidebarV2,msUndersideButton",
  };
}

TEST_F(WindowHost, ClosedAfterHandoffReturnsWithoutWatch) {
  addBrowser("1");
  ::testing::internal::CaptureStderr();
  // A watch would wait for an hour: returning at all shows there was none.
  run(timings(100ms, 1h, 1h));

  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(readLines(root + "/browser"), windowArgs(root, "ui"));
  EXPECT_EQ(opened(), std::nullopt);
}

// Chromium cannot start its sandbox as root and shows a black window: as root the browser
// goes without it, and the program says so.
TEST_F(WindowHost, AsRootTheBrowserStartsWithoutItsSandbox) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, for a browser that root alone can change";
  // As root only such a browser is started, which the temp folder cannot hold: the
  // stand-in lies in a folder made beside the test binary instead.
  auto exe = platform::executablePath();
  ASSERT_TRUE(exe.ok()) << exe.error.text;
  std::optional<testsupport::TempDir> rootOwned;
  {
    testsupport::ScopedEnv tmp("TMPDIR", platform::host::hostPath(platform::dirName(exe.value())).value());
    rootOwned.emplace();
  }
  const std::string bin = platform::host::hostPath(rootOwned->path()).value();
  ASSERT_TRUE(testsupport::writeFile(rootOwned->sub("chromium"),
                                     "#!/bin/sh\nprintf '%s\\n' \"$@\" > " + root + "/browser.tmp && /bin/mv " + root +
                                         "/browser.tmp " + root + "/browser\nexec /bin/sleep 1\n"));
  ASSERT_EQ(chmod(bin.c_str(), 0755), 0);
  ASSERT_EQ(chmod((bin + "/chromium").c_str(), 0755), 0);
  testsupport::ScopedEnv path("PATH", bin);
  testsupport::ScopedFault elevated{testsupport::elevation(true)};
  if (platform::findBrowser().empty()) GTEST_SKIP() << bin << " is not root's alone, so no browser is taken from it";

  ::testing::internal::CaptureStderr();
  run(timings(100ms, 1h, 1h));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Vantle runs as root: the app window's browser starts with --no-sandbox.\n");
  std::vector<std::string> expected = windowArgs(root, "ui-admin");
  expected.push_back("--no-sandbox");
  EXPECT_EQ(readLines(root + "/browser"), expected);
}

TEST_F(WindowHost, HandoffWithoutPingOpensDefaultBrowserAndWatches) {
  addBrowser("0");
  run(timings(1h, 1h, 50ms));
  EXPECT_TRUE(readLines(root + "/browser"));
  EXPECT_EQ(waitForLines(root + "/open"), std::vector<std::string>{pageUrl});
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
  EXPECT_EQ(waitForLines(root + "/open"), std::vector<std::string>{pageUrl});
}

TEST_F(WindowHost, CloseWindowEndsTheWindowProcess) {
  addBrowser("30");
  // With no handoff time, a window that ends for any reason counts as closed.
  auto done = std::async(std::launch::async, [] { EXPECT_FALSE(runWindow(url, timings(0ns, 1h, 1h))); });
  ASSERT_TRUE(waitForLines(root + "/browser"));
  // The process is stored just after it starts; try again until it is there. Well
  // before the browser would end by itself, or the test would prove nothing.
  for (int i = 0; i < 500 && done.wait_for(20ms) != std::future_status::ready; ++i) closeWindow();
  EXPECT_EQ(done.wait_for(0s), std::future_status::ready) << "the window process still runs";
  EXPECT_EQ(opened(), std::nullopt);
}

// Every local user can read a process's command line: the token goes through a page that
// only this user can read, which leads the browser on to the address.
TEST_F(WindowHost, TheTokenReachesTheBrowserOnlyThroughAPageOfTheUsersOwn) {
  whileShown([&] {
    auto args = readLines(root + "/browser");
    ASSERT_TRUE(args);
    for (const std::string& arg : *args) EXPECT_EQ(arg.find(token), std::string::npos) << arg;
    EXPECT_EQ(args->front(), "--app=" + pageUrl);

    struct stat st;
    ASSERT_EQ(stat(page.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_uid, geteuid());
    ASSERT_EQ(stat((root + "/local/Vantle/ui").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(refreshTarget(platform::readFile(dir.sub("local\\Vantle\\ui\\start.html")).value()), url);
  });
}

TEST_F(WindowHost, AnotherLocalUserCannotLearnTheToken) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to make a second local account";
  OtherUser other;
  ASSERT_TRUE(other.made()) << "useradd failed";
  // Up to the data folder everything is open to others, as a home folder often is:
  // what keeps the token is the window's own doing.
  ASSERT_TRUE(testsupport::makeDir(dir.sub("local\\Vantle")));
  for (const std::string& folder : {root, root + "/local", root + "/local/Vantle"}) {
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0) << folder;
  }
  whileShown([&] {
    auto pid = readLines(root + "/pid");
    ASSERT_TRUE(pid && !pid->empty());
    ASSERT_EQ(other.run("test -r " + root + "/browser", ""), 0) << "the other user cannot reach the test's folder";
    // What `ps` shows that user.
    ASSERT_EQ(other.run("cat /proc/" + pid->front() + "/cmdline", " > " + root + "/seen"), 0);
    std::string seen = platform::readFile(dir.sub("seen")).value();
    EXPECT_NE(seen.find("--app=file://"), std::string::npos) << seen;
    EXPECT_EQ(seen.find(token), std::string::npos) << seen;
    EXPECT_NE(other.run("cat " + page), 0) << "the other user reads the start page";
    EXPECT_NE(other.run("ls " + root + "/local/Vantle/ui"), 0) << "the other user lists the page's folder";
  });
}

TEST_F(WindowHost, APageThatCannotBeWrittenOpensNothing) {
  addBrowser("0");
  // A file where the page's folder belongs.
  ASSERT_TRUE(testsupport::writeFile(dir.sub("local\\Vantle\\ui"), "x"));
  platform::Error e;
  auto done = std::async(std::launch::async, [&] { e = runWindow(url, timings(1h, 1h, 1h)); });
  within(done, "runWindow");
  EXPECT_TRUE(e);
  EXPECT_EQ(readLines(root + "/browser"), std::nullopt);
  EXPECT_EQ(opened(), std::nullopt);
}

TEST_F(WindowHost, CloseWindowAndExitEndsWithStatusZero) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(closeWindowAndExit(timings(0ns, 1h, 1h)), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace program
