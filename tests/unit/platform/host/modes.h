#pragma once
// Host paths and permission bits of what a test made, for the tests of the host backend.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/host/drive_map.h"

namespace hosttest {

inline std::string host(const std::string& windowsPath) { return platform::host::hostPath(windowsPath).value(); }

// The permission bits of the entry itself, a link not followed.
inline mode_t modeOf(const std::string& windowsPath) {
  struct stat st{};
  EXPECT_EQ(lstat(host(windowsPath).c_str(), &st), 0) << windowsPath;
  return st.st_mode & 07777;
}

}  // namespace hosttest
