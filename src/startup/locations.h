#pragma once
// The five places Windows starts programs from that the startup manager looks after.
#include <string>
#include <vector>

#include "platform/registry.h"

namespace startup {

struct startupLoc {
  std::string id;
  std::string label;
  platform::RegRoot root = platform::RegRoot::currentUser;
  std::string path;    // the Run key; "" for a folder location
  std::string folder;  // the Startup folder; "" for a registry location
  platform::RegRoot apRoot = platform::RegRoot::currentUser;
  std::string apPath;  // the StartupApproved key
  bool admin = false;
};

// In their fixed order; the folders from the environment at the time of the call. A
// folder whose variable is empty comes out as a registry location with no key.
std::vector<startupLoc> startupLocs();

// The StartupApproved rule: disabled only when there is data and its first byte is odd.
bool approvedEnabled(const std::vector<std::uint8_t>& data);

// The 12 bytes written for a switch: 02 and zeros when on; 03, three zeros and the
// moment as a little-endian FILETIME when off.
std::vector<std::uint8_t> approvalBytes(bool enabled, std::int64_t unixNs);

}  // namespace startup
