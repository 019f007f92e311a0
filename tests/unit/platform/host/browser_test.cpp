/*
 * Checks finding a browser, the start page, opening an address and relaunching with more rights,
 * using small shell scripts in place of the real programs. The tests that look programs up set
 * PATH themselves, so what is installed matters just where /usr/bin and /bin are named. A started
 * script records its arguments in a file, and awaitFile polls for that file because the script may
 * still be running when the call returns. Paths are kept in Windows form and go through host()
 * wherever the system or a script needs the real one.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/browser.h"
#include "platform/fs.h"
#include "platform/host/drive_map.h"
#include "platform/path.h"
#include "platform/system.h"
#include "support/fixture.h"

namespace {

using testsupport::ScopedEnv;
using testsupport::TempDir;

// Reading the value of a failed Result ends the program, so this is for paths that a drive covers,
// such as those of a TempDir.
std::string host(const std::string& windowsPath) { return platform::host::hostPath(windowsPath).value(); }

// The mode is set with chmod, so the umask has no say in it. An ASSERT that fails in here leaves
// this helper alone; the calling test goes on.
void makeScript(const std::string& path, const std::string& body, mode_t mode = 0755) {
  ASSERT_TRUE(testsupport::writeFile(path, "#!/bin/sh\n" + body + "\n"));
  ASSERT_EQ(chmod(host(path).c_str(), mode), 0);
}

// Waits (up to a generous limit) for a file that a started program writes.
std::string awaitFile(const std::string& path) {
  // At most 500 waits of 10 ms, about 5 seconds. The newline at the end is taken as the sign that
  // the writing is finished; on a timeout the empty result makes the caller's comparison fail.
  for (int i = 0; i < 500; ++i) {
    auto r = platform::readFile(path);
    if (r.ok() && !r.value().empty() && r.value().back() == '\n') return r.value();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "";
}

TEST(HostBrowser, TakesTheFirstBrowserNameFoundOnPath) {
  // Fixes the answer to "not elevated". Run as root, the lookup would apply its stricter rule and
  // turn down the temporary folders.
  testsupport::ScopedFault standard(testsupport::elevation(false));
  TempDir tmp;
  makeScript(tmp.sub("bin1\\chromium"), "exit 0");
  makeScript(tmp.sub("bin1\\microsoft-edge"), "exit 0", 0644);  // not executable
  ASSERT_TRUE(testsupport::makeDir(tmp.sub("bin1\\brave-browser")));  // a folder
  makeScript(tmp.sub("bin2\\google-chrome"), "exit 0");
  {
    // The relative and the empty item are passed over. chromium is in the earlier folder, yet
    // google-chrome from bin2 wins: the order of the names counts before the order of the folders.
    ScopedEnv path("PATH", "relative:" + host(tmp.sub("bin1")) + "::" + host(tmp.sub("bin2")));
    EXPECT_EQ(platform::findBrowser(), tmp.sub("bin2\\google-chrome"));
  }
  {
    ScopedEnv path("PATH", host(tmp.sub("bin1")));
    EXPECT_EQ(platform::findBrowser(), tmp.sub("bin1\\chromium"));
  }
  ScopedEnv path("PATH", "");
  EXPECT_EQ(platform::findBrowser(), "");
}

// As root, a browser that another user could have put or changed would run as root.
TEST(HostBrowser, AsRootOnlyABrowserThatRootAloneCanChange) {
  TempDir tmp;
  makeScript(tmp.sub("planted\\microsoft-edge"), "exit 0");  // first in the name order
  const std::string planted = host(tmp.sub("planted"));
  // A link to the system's own browser, in a folder that is not root's alone.
  ASSERT_TRUE(testsupport::makeDir(tmp.sub("linked")));
  // The link may lead nowhere if chromium is not installed. That does not matter, as the expected
  // answer for this folder is empty either way.
  ASSERT_EQ(symlink("/usr/bin/chromium", host(tmp.sub("linked\\chromium")).c_str()), 0);
  const std::string linked = host(tmp.sub("linked"));
  std::string system;  // what root takes from the system's folders alone, if anything
  {
    // Asks the same function, as root, for the system folders alone. The last case then expects
    // that answer again, which shows that the two folders put before them add nothing.
    testsupport::ScopedFault elevated(testsupport::elevation(true));
    ScopedEnv path("PATH", "/usr/bin:/bin");
    system = platform::findBrowser();
  }
  struct Case {
    const char* what;
    bool elevated;
    std::string path;
    std::string want;
  } cases[] = {
      {"standard user: the first on PATH", false, planted + ":/usr/bin:/bin", tmp.sub("planted\\microsoft-edge")},
      {"root: not one of a user's folder", true, planted, ""},
      {"root: not a link in a user's folder", true, linked, ""},
      {"root: the system's own after them", true, planted + ":" + linked + ":/usr/bin:/bin", system},
  };
  for (const Case& c : cases) {
    testsupport::ScopedFault elevation(testsupport::elevation(c.elevated));
    ScopedEnv path("PATH", c.path);
    EXPECT_EQ(platform::findBrowser(), c.want) << c.what;
  }
  // Comes after the loop, so all cases have been checked by then; the skip just tells that the
  // last one had no browser to find.
  if (system.empty()) GTEST_SKIP() << "no browser installed in the system's folders, to be taken as root";
}

// The token must not go on a command line, which every local user can read: it goes into
// a page of this user's alone, which leads on to the address.
TEST(HostBrowser, TheAddressIsAPageOnlyThisUserCanRead) {
  // The address is escaped in two ways: wantRefresh holds it as HTML text inside an attribute,
  // wantTail holds the page's own path as part of a file URL.
  struct Case {
    const char* what;
    const char* folder;
    bool before;  // a folder open to others and a page of an earlier start are there
    std::string url, wantRefresh, wantTail;
  } cases[] = {
      {"a new folder", "ui", false, "http://127.0.0.1:1/?t=abc", "0; url=http://127.0.0.1:1/?t=abc", "/ui/start.html"},
      {"a page and folder from before", "ui", true, "http://127.0.0.1:2/?t=def", "0; url=http://127.0.0.1:2/?t=def",
       "/ui/start.html"},
      {"names to escape", "my ui #1%", false, "http://127.0.0.1:3/?t=a&b=\"<>\"",
       "0; url=http://127.0.0.1:3/?t=a&amp;b=&quot;&lt;&gt;&quot;", "/my%20ui%20%231%25/start.html"},
  };
  for (const Case& c : cases) {
    TempDir tmp;
    const std::string folder = platform::joinPath(tmp.path(), c.folder);
    const std::string page = platform::joinPath(folder, "start.html");
    // Starting from 0755 and 0644 shows that existing modes are tightened to 0700 and 0600, not
    // just chosen when something new is made.
    if (c.before) {
      ASSERT_TRUE(testsupport::writeFile(page, "an old page"));
      ASSERT_EQ(chmod(host(folder).c_str(), 0755), 0);
      ASSERT_EQ(chmod(host(page).c_str(), 0644), 0);
    }
    auto address = platform::browserAddress(c.url, page);
    ASSERT_TRUE(address.ok()) << c.what << ": " << address.error.text;
    std::string hostTmp = host(tmp.path());
    // In "my ui #1%" a space becomes %20, # becomes %23 and % becomes %25. The temporary path is
    // put in as it is, so it must hold nothing that needs escaping.
    EXPECT_EQ(address.value(), "file://" + hostTmp + c.wantTail) << c.what;
    std::string html = platform::readFile(page).value();
    EXPECT_NE(html.find("<meta http-equiv=\"refresh\" content=\"" + c.wantRefresh + "\">"), std::string::npos)
        << c.what << ": " << html;
    struct stat st;
    ASSERT_EQ(stat(host(page).c_str(), &st), 0);
    // The mask drops the file type and keeps the permission bits together with the setuid, setgid
    // and sticky bits.
    EXPECT_EQ(st.st_mode & 07777, 0600u) << c.what;
    ASSERT_EQ(stat(host(folder).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u) << c.what;
    // No helper file may stay behind next to the page.
    EXPECT_EQ(testsupport::listNames(folder), std::vector<std::string>{"start.html"}) << c.what;
  }
}

TEST(HostBrowser, OpenDefaultHandsTheUrlToXdgOpen) {
  TempDir tmp;
  // Prints one argument per line, so an address split at the & would not come out as the single
  // line expected. printf is built into the shell and works although PATH names just this folder.
  makeScript(tmp.sub("bin\\xdg-open"), "printf '%s\\n' \"$@\" > '" + host(tmp.sub("args")) + "'");
  ScopedEnv path("PATH", host(tmp.sub("bin")));
  platform::openDefault("http://127.0.0.1:1234/?t=abc&x=1");
  EXPECT_EQ(awaitFile(tmp.sub("args")), "http://127.0.0.1:1234/?t=abc&x=1\n");
}

// There is no result to compare; the test passes if the call returns.
TEST(HostBrowser, OpenDefaultWithoutXdgOpenDoesNothing) {
  ScopedEnv path("PATH", "");
  platform::openDefault("http://127.0.0.1:1/");
}

TEST(HostElevation, RelaunchStartsThisProgramThroughPkexec) {
  TempDir tmp;
  // The argument count comes first, so the expected "1" shows that the program's path is passed
  // alone and in one piece.
  makeScript(tmp.sub("bin\\pkexec"), "printf '%s\\n' \"$#\" \"$@\" > '" + host(tmp.sub("args")) + "'");
  ScopedEnv path("PATH", host(tmp.sub("bin")));
  ASSERT_FALSE(platform::relaunchAsAdmin());
  EXPECT_EQ(awaitFile(tmp.sub("args")), "1\n" + host(platform::executablePath().value()) + "\n");
}

TEST(HostElevation, RelaunchFailsWithoutPkexec) {
  TempDir tmp;
  // A real but empty folder, so that a pkexec installed on the machine is not found.
  ScopedEnv path("PATH", host(tmp.path()));
  platform::Error e = platform::relaunchAsAdmin();
  EXPECT_TRUE(e);
  EXPECT_EQ(e.text, "pkexec is not installed");
}

}  // namespace
