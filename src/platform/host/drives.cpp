/*
 * Presents the mapped folders as Windows drives, with their sizes taken from the file system each
 * folder lies on.
 */
#include "platform/drives.h"

#include <sys/statvfs.h>

#include "platform/host/drive_map.h"

namespace platform {

std::vector<DriveSpace> localDrives() {
  std::vector<DriveSpace> drives;
  host::DriveTable table = host::driveTable();
  for (int i = 0; i < 26; ++i) {
    struct statvfs vfs;
    // A mapped folder that statvfs cannot measure is left out here, while driveRoots still lists
    // its letter.
    if (table[i].empty() || statvfs(table[i].c_str(), &vfs) != 0) continue;
    DriveSpace d;
    d.root = {static_cast<char>('A' + i), ':', '\\'};
    // Block counts are in units of f_frsize: 1000 blocks of 4096 bytes give 4096000.
    d.total = static_cast<std::uint64_t>(vfs.f_blocks) * vfs.f_frsize;
    d.free = static_cast<std::uint64_t>(vfs.f_bfree) * vfs.f_frsize;
    // Pseudo file systems such as /proc report no blocks at all.
    if (d.total > 0) drives.push_back(std::move(d));
  }
  return drives;
}

std::vector<std::string> driveRoots() {
  std::vector<std::string> roots;
  host::DriveTable table = host::driveTable();
  for (int i = 0; i < 26; ++i)
    if (!table[i].empty()) roots.push_back({static_cast<char>('A' + i), ':', '\\'});
  return roots;
}

bool isNetworkDrive(char) { return false; }

}  // namespace platform
