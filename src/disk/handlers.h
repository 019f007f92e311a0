#pragma once
// The disk analyser's routes, and the folder analysis as the job "disk".
#include "service/http.h"

namespace disk {

void handleDiskDrives(service::Response& response, const service::Request& request);
// {"path"}: starts the job "disk" on that drive or folder.
void handleDiskScan(service::Response& response, const service::Request& request);
// {"path"}: shows any existing file or folder in its folder's window.
void handleDiskReveal(service::Response& response, const service::Request& request);
// {"path"}: moves one unprotected file of the latest analysis's biggest, of all or of a
// type, to the Recycle Bin.
void handleDiskRecycle(service::Response& response, const service::Request& request);
// The map of the latest analysis (disk/map.h), 404 when there is none.
void handleDiskMap(service::Response& response, const service::Request& request);

}  // namespace disk
