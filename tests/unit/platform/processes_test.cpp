// The running processes: this one among them, named as Windows names programs.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/path.h"
#include "platform/processes.h"
#include "platform/system.h"
#include "platform/text.h"

namespace {

TEST(Processes, ThisOneIsListedByItsProgramsName) {
  auto exe = platform::executablePath();
  ASSERT_TRUE(exe.ok()) << exe.error.text;
  std::string image = platform::baseName(exe.value);
  if (!platform::lowerCase(image).ends_with(".exe")) image += ".exe";
  auto processes = platform::runningProcesses();
  ASSERT_TRUE(processes.ok()) << processes.error.text;
  auto self = std::find_if(processes.value.begin(), processes.value.end(),
                           [](const auto& p) { return p.id == platform::processId(); });
  ASSERT_NE(self, processes.value.end());
  EXPECT_TRUE(platform::equalFold(self->image, image)) << self->image;
  EXPECT_GT(processes.value.size(), 1u);
}

}  // namespace
