#pragma once
// The disk analyser's routes, the folder analysis as the job "disk" and the search for
// duplicates as the job "duplicates".
#include "service/http.h"

namespace disk {

void handleDiskDrives(service::Response& response, const service::Request& request);
// {"path"}: starts the job "disk" on that drive or folder.
void handleDiskScan(service::Response& response, const service::Request& request);
// {"path"}: shows any existing file or folder in its folder's window.
void handleDiskReveal(service::Response& response, const service::Request& request);
// {"path"}: moves one unprotected file of the latest analysis's biggest to the Recycle Bin.
void handleDiskRecycle(service::Response& response, const service::Request& request);
// {"path","min"}: starts the job "duplicates" on that drive or folder, comparing the files
// of `min` bytes or more (1 MiB when absent).
void handleDiskDuplicates(service::Response& response, const service::Request& request);
// {"protected":[paths]}: the copies of the last search that may not be recycled.
void handleDuplicatesState(service::Response& response, const service::Request& request);
// {"paths"}: moves those copies of the last search to the Recycle Bin, each group keeping
// one; {"recycled":[paths],"refused":[{"path","error"}]}.
void handleDuplicatesRecycle(service::Response& response, const service::Request& request);

}  // namespace disk
