#pragma once
// The disk analyser: the drive list, the folder analysis (the job "disk"), the two
// actions on the biggest files it lists, and the search for duplicate files.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "disk/duplicates.h"
#include "service/http.h"
#include "service/job.h"
#include "service/json_io.h"

namespace disk {

struct Drive {
  std::string Root;  // C:\ .
  std::string Label;
  std::uint64_t Total = 0;
  std::uint64_t Free = 0;  // all free bytes, not only those available to this user
  bool Removable = false;
};

// Local fixed and removable drives in letter order. Never fails: a drive that cannot be
// examined is left out.
std::vector<Drive> diskList();
service::Json driveJSON(const Drive& drive);
// The list as an array, null when empty.
service::Json drivesJSON(const std::vector<Drive>& drives);

// The failure of an analysis or a search for duplicates whose folder cannot be opened.
inline constexpr const char* cannotOpen = "That folder can't be opened.";

// A drive letter, a colon and a separator, or two separators (a share or a device path):
// a full path, as the disk requests take it.
bool isAbsolute(std::string_view path);
// A device path (\\.\, \\?\GLOBALROOT, \??\ and the like), a share or a network drive:
// every disk request refuses them with notLocal. The long form of a local drive's path
// (\\?\C:\...) is none of them.
bool isForeign(std::string_view path);
inline constexpr const char* notLocal = "Vantle only looks at local drives and folders.";
// The work of the job "disk" on the path as given, counted on `job`: the result, or the
// failure "That folder can't be opened.".
service::JobOutcome analyseJob(const std::string& path, service::Job& job);

// Writes {"groups":[{"size","files":[{"path","mod"}]}],"wasted","files","unreadable"}
// (no groups as null) a group at a time, so that a long list is never held twice.
void writeDuplicatesJSON(const Duplicates& found, const std::function<void(std::string_view)>& write);

void handleDiskDrives(service::Response& response, const service::Request& request);
// {"path"}: starts the job "disk" on that drive or folder.
void handleDiskScan(service::Response& response, const service::Request& request);
// {"path"}: shows any existing file or folder in its folder's window.
void handleDiskReveal(service::Response& response, const service::Request& request);
// {"path"}: moves one unprotected file of the latest analysis's biggest to the Recycle Bin.
void handleDiskRecycle(service::Response& response, const service::Request& request);

}  // namespace disk
