// A child is listed with this process as its parent, and the program it runs.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/host/drive_map.h"
#include "platform/process.h"
#include "platform/processes.h"
#include "platform/system.h"

namespace {

TEST(HostProcesses, AChildIsListedWithItsParentAndProgram) {
  const std::string sleep = platform::host::windowsPath("/bin/sleep").value_or("/bin/sleep");
  // The child sleeps far longer than the listing takes, so it is still alive when it is looked
  // for.
  auto child = platform::startProcess(sleep, {"30"});
  ASSERT_TRUE(child.ok()) << child.error.text;
  auto processes = platform::runningProcesses();
  // The child is ended and reaped before the first check on the list, since a failing ASSERT
  // leaves the test at once.
  child.value.terminate();
  child.value.wait();
  ASSERT_TRUE(processes.ok()) << processes.error.text;
  auto listed = std::find_if(processes.value.begin(), processes.value.end(),
                             [&](const auto& p) { return p.id == child.value.id(); });
  ASSERT_NE(listed, processes.value.end());
  EXPECT_EQ(listed->parent, platform::processId());
  // The program is listed by its file name without the folder, with .exe added as on Windows.
  EXPECT_EQ(listed->image, "sleep.exe");
}

}  // namespace
