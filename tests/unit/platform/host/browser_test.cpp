#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "platform/browser.h"
#include "platform/fs.h"
#include "platform/host/drive_map.h"
#include "platform/system.h"
#include "support/fixture.h"

namespace {

using testsupport::ScopedEnv;
using testsupport::TempDir;

std::string host(const std::string& windowsPath) { return platform::host::hostPath(windowsPath).value; }

void makeScript(const std::string& path, const std::string& body, mode_t mode = 0755) {
  ASSERT_TRUE(testsupport::writeFile(path, "#!/bin/sh\n" + body + "\n"));
  ASSERT_EQ(chmod(host(path).c_str(), mode), 0);
}

// Waits (up to a generous limit) for a file that a started program writes.
std::string awaitFile(const std::string& path) {
  for (int i = 0; i < 500; ++i) {
    auto r = platform::readFile(path);
    if (r.ok() && !r.value.empty() && r.value.back() == '\n') return r.value;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "";
}

TEST(HostBrowser, TakesTheFirstBrowserNameFoundOnPath) {
  TempDir tmp;
  makeScript(tmp.sub("bin1\\chromium"), "exit 0");
  makeScript(tmp.sub("bin1\\microsoft-edge"), "exit 0", 0644);  // not executable
  ASSERT_TRUE(testsupport::makeDir(tmp.sub("bin1\\brave-browser")));  // a folder
  makeScript(tmp.sub("bin2\\google-chrome"), "exit 0");
  {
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

TEST(HostBrowser, OpenDefaultHandsTheUrlToXdgOpen) {
  TempDir tmp;
  makeScript(tmp.sub("bin\\xdg-open"), "printf '%s\\n' \"$@\" > '" + host(tmp.sub("args")) + "'");
  ScopedEnv path("PATH", host(tmp.sub("bin")));
  platform::openDefault("http://127.0.0.1:1234/?t=abc&x=1");
  EXPECT_EQ(awaitFile(tmp.sub("args")), "http://127.0.0.1:1234/?t=abc&x=1\n");
}

TEST(HostBrowser, OpenDefaultWithoutXdgOpenDoesNothing) {
  ScopedEnv path("PATH", "");
  platform::openDefault("http://127.0.0.1:1/");
}

TEST(HostElevation, RelaunchStartsThisProgramThroughPkexec) {
  TempDir tmp;
  makeScript(tmp.sub("bin\\pkexec"), "printf '%s\\n' \"$#\" \"$@\" > '" + host(tmp.sub("args")) + "'");
  ScopedEnv path("PATH", host(tmp.sub("bin")));
  ASSERT_FALSE(platform::relaunchAsAdmin());
  EXPECT_EQ(awaitFile(tmp.sub("args")), "1\n" + host(platform::executablePath().value) + "\n");
}

TEST(HostElevation, RelaunchFailsWithoutPkexec) {
  TempDir tmp;
  ScopedEnv path("PATH", host(tmp.path()));
  platform::Error e = platform::relaunchAsAdmin();
  EXPECT_TRUE(e);
  EXPECT_EQ(e.text, "pkexec is not installed");
}

}  // namespace
