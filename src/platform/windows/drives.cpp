/*
 * Lists the local drives, with or without their space and label, and tells whether a letter is a
 * network drive. Both lists come from eachDrive, which walks the system's drive mask and passes on
 * fixed and removable drives only.
 */
#include "platform/drives.h"

#include <windows.h>

#include "platform/windows/wide.h"

namespace platform {
namespace {

std::string volumeLabel(const wchar_t* root) {
  wchar_t label[MAX_PATH + 1] = {};
  // The result is not needed: on failure the zeroed buffer gives an empty label.
  GetVolumeInformationW(root, label, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0);
  return win::toUtf8(label);
}

// Calls fn(root, type) for each fixed and removable drive, in letter order.
template <class Fn>
void eachDrive(Fn fn) {
  DWORD mask = GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    if (!(mask & (1u << i))) continue;
    const wchar_t root[] = {static_cast<wchar_t>(L'A' + i), L':', L'\\', 0};
    UINT type = GetDriveTypeW(root);
    if (type == DRIVE_REMOVABLE || type == DRIVE_FIXED) fn(root, type);
  }
}

}  // namespace

std::vector<DriveSpace> localDrives() {
  std::vector<DriveSpace> drives;
  eachDrive([&](const wchar_t* root, UINT type) {
    ULARGE_INTEGER available, total, free;
    // A removable drive without a medium fails here and is left out, though driveRoots still lists
    // it.
    if (!GetDiskFreeSpaceExW(root, &available, &total, &free) || total.QuadPart == 0) return;
    drives.push_back(DriveSpace{win::toUtf8(root), volumeLabel(root), total.QuadPart, free.QuadPart,
                                type == DRIVE_REMOVABLE});
  });
  return drives;
}

std::vector<std::string> driveRoots() {
  std::vector<std::string> roots;
  eachDrive([&](const wchar_t* root, UINT) { roots.push_back(win::toUtf8(root)); });
  return roots;
}

bool isNetworkDrive(char letter) {
  const wchar_t root[] = {static_cast<wchar_t>(letter), L':', L'\\', 0};
  return GetDriveTypeW(root) == DRIVE_REMOTE;
}

}  // namespace platform
