#pragma once
// The computer's local drives and their space.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

struct DriveSpace {
  std::string root;  // upper-case letter, ":\"
  std::string label;
  std::uint64_t total = 0;
  std::uint64_t free = 0;  // all free bytes, not only those the caller may use
  bool removable = false;
};

// Fixed and removable drives in letter order; one that cannot be examined, or holds no
// space at all (a card reader without a card), is left out. Windows: the logical drives.
// Host: the mapped drives (see fs.h), measured with statvfs; never removable, no label.
std::vector<DriveSpace> localDrives();

// The roots (C:\) of the drives that localDrives considers, in letter order, unmeasured:
// they may hold nothing.
std::vector<std::string> driveRoots();

// Whether the drive letter names a network drive (a share mapped to it). Host: never.
bool isNetworkDrive(char letter);

}  // namespace platform
