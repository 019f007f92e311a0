#include "disk/disk.h"
#include "platform/drives.h"

namespace disk {

std::vector<Drive> diskList() {
  std::vector<Drive> drives;
  for (auto& d : platform::localDrives())
    drives.push_back(Drive{std::move(d.root), std::move(d.label), d.total, d.free, d.removable});
  return drives;
}

service::Json driveJSON(const Drive& drive) {
  service::Json out;
  out["root"] = drive.Root;
  out["label"] = drive.Label;
  out["total"] = drive.Total;
  out["free"] = drive.Free;
  out["removable"] = drive.Removable;
  return out;
}

service::Json drivesJSON(const std::vector<Drive>& drives) {
  service::Json out;
  for (const Drive& d : drives) out.push_back(driveJSON(d));
  return out;
}

void handleDiskDrives(service::Response& response, const service::Request&) {
  service::writeJSON(response, drivesJSON(diskList()));
}

}  // namespace disk
