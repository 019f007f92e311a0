// The running processes: this one and a child of its own among them, named as Windows
// names programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/path.h"
#include "platform/process.h"
#include "platform/processes.h"
#include "platform/system.h"
#include "platform/text.h"

namespace {

// Run as a child: stays until it is ended.
TEST(ProcessesChild, DISABLED_Sleeps) { std::this_thread::sleep_for(std::chrono::seconds(60)); }

// The child is this same test program, started with a filter that runs only the sleeping test, so
// both processes must show the same image name.
TEST(Processes, ThisOneAndItsChildAreListedWithTheirProgramAndParent) {
  auto exe = platform::executablePath();
  ASSERT_TRUE(exe.ok()) << exe.error.text;
  std::string image = platform::baseName(exe.value());
  // On a host where programs have no extension, the listing is still expected to show one, so it
  // is added to the expected name.
  if (!platform::lowerCase(image).ends_with(".exe")) image += ".exe";
  auto child = platform::startProcess(
      exe.value(), {"--gtest_also_run_disabled_tests", "--gtest_filter=ProcessesChild.DISABLED_Sleeps"});
  ASSERT_TRUE(child.ok()) << child.error.text;
  auto processes = platform::runningProcesses();
  // The child is ended after the list is taken but before any check of it, because a failed ASSERT
  // returns at once and would leave the child sleeping for up to a minute.
  child.value().terminate();
  child.value().wait();
  ASSERT_TRUE(processes.ok()) << processes.error.text;
  const auto find = [&](std::int64_t id) {
    return std::find_if(processes.value().begin(), processes.value().end(), [&](const auto& p) { return p.id == id; });
  };
  auto self = find(platform::processId());
  ASSERT_NE(self, processes.value().end());
  EXPECT_TRUE(platform::equalFold(self->image, image)) << self->image;
  auto listed = find(child.value().id());
  ASSERT_NE(listed, processes.value().end());
  EXPECT_EQ(listed->parent, platform::processId());
  EXPECT_TRUE(platform::equalFold(listed->image, image)) << listed->image;
}

}  // namespace
