// Child processes: this test program started again, running one of its disabled tests.
#include <windows.h>
#include <shellapi.h>

#include <gtest/gtest.h>

#include <thread>

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/process.h"
#include "platform/system.h"
#include "platform/windows/wide.h"
#include "support/fixture.h"

namespace {

using testsupport::ScopedEnv;
using testsupport::TempDir;

// The parent sets this variable to a file path before the start, and the child inherits it and
// writes its result there.
constexpr const char* childOut = "VANTLE_TEST_CHILD_OUT";

// Starts this same executable with a filter that selects one child test. The extra flag is needed
// because gtest skips tests with the DISABLED_ prefix, which keeps them out of normal runs.
platform::Result<platform::Process> startChild(const std::string& test, std::vector<std::string> args = {}) {
  auto self = platform::executablePath();
  EXPECT_TRUE(self.ok()) << self.error.text;
  args.insert(args.begin(), {"--gtest_also_run_disabled_tests", "--gtest_filter=WinProcessChild.DISABLED_" + test});
  return platform::startProcess(self.value, args);
}

// Run as a child: writes the arguments its runtime split from the command line.
TEST(WinProcessChild, DISABLED_WritesItsArguments) {
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::string out;
  // Skips the program name and the gtest flags that startChild put in front. The bar after each
  // argument keeps an empty one visible as "||".
  for (int i = 1; i < argc; ++i) {
    std::string arg = platform::win::toUtf8(argv[i]);
    if (!arg.starts_with("--gtest_")) out += arg + "|";
  }
  LocalFree(argv);
  ASSERT_FALSE(platform::writeFileDurable(platform::getEnv(childOut), out));
  // Ends at once with 9, a status gtest does not return by itself, so the parent can tell that the
  // child got this far.
  platform::exitProcess(9);
}

// Far longer than the parent test should take, so an early end shows that terminate worked.
TEST(WinProcessChild, DISABLED_Sleeps) { Sleep(60000); }

TEST(WinProcess, PassesEachArgumentUnchangedAndGivesTheExitStatus) {
  TempDir tmp;
  ScopedEnv out(childOut, tmp.sub("args.txt"));
  const std::vector<std::string> args = {"a b", "quote\"d", "", "back\\slash\\", "%PATH%", "caf\xC3\xA9", "tab\tx"};
  auto child = startChild("WritesItsArguments", args);
  ASSERT_TRUE(child.ok()) << child.error.text;
  EXPECT_NE(child.value.id(), 0);
  EXPECT_EQ(child.value.wait(), 9);
  std::string want;
  for (const auto& a : args) want += a + "|";
  EXPECT_EQ(platform::readFile(tmp.sub("args.txt")).value, want);
}

TEST(WinProcess, TerminateEndsAProcessThatAnotherThreadWaitsFor) {
  auto child = startChild("Sleeps");
  ASSERT_TRUE(child.ok()) << child.error.text;
  // Starts at a value that neither a finished process nor an invalid one gives here, so an unset
  // result would show.
  int status = -2;
  std::thread waiter([&] { status = child.value.wait(); });
  child.value.terminate();
  // The join comes before status is read, as the other thread writes it without a lock.
  waiter.join();
  EXPECT_EQ(status, 1);
  child.value.terminate();  // after the end: harmless
}

TEST(WinProcess, BareNamesAreSearchedAndMissingProgramsRefused) {
  auto cmd = platform::startProcess("cmd.exe", {"/c", "exit 7"});
  ASSERT_TRUE(cmd.ok()) << cmd.error.text;
  EXPECT_EQ(cmd.value.wait(), 7);
  TempDir tmp;
  EXPECT_EQ(platform::startProcess(tmp.sub("missing.exe"), {}).error.code, platform::Errc::notFound);
  EXPECT_EQ(platform::startProcess("no-such-program-anywhere.exe", {}).error.code, platform::Errc::notFound);
  platform::Process none;
  EXPECT_FALSE(none.valid());
  // An empty Process answers at once with -1 instead of blocking.
  EXPECT_EQ(none.wait(), -1);
}

}  // namespace
