#pragma once
// The processes running now, for telling whether a program is open.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/error.h"

namespace platform {

struct RunningProcess {
  std::int64_t id = 0;
  std::int64_t parent = 0;  // the id of the process that started it; it may have ended since
  // The program's file name as Windows names it ("msedge.exe"). Host: the program's file
  // name with ".exe" added ("chrome" reads as "chrome.exe").
  std::string image;
};

Result<std::vector<RunningProcess>> runningProcesses();

}  // namespace platform
