#pragma once
// A depth-first walk of a folder tree that never follows a link: every folder is opened
// through its parent's open handle, so one swapped for a link mid-walk is never entered.
#include <chrono>
#include <functional>
#include <string>

#include "platform/error.h"
#include "platform/fs.h"

namespace files {

// A regular file old enough, in the open folder `dir`.
using OnFile = std::function<void(const platform::Dir& dir, const std::string& name, const platform::FileInfo& info)>;
// A real sub-folder of the root that the walk is leaving, its contents visited; `info`
// is as listed when the walk met it.
using OnFolderLeft =
    std::function<void(const platform::Dir& parent, const std::string& name, const platform::FileInfo& info)>;

// Visits root and everything below it, entries in ascending byte order of their names, a
// folder before its contents. Links and special entries are passed over (special folders
// below the root are still entered); files younger than minAge (by their last-write
// time) are too. A root that is a link or special yields nothing; one that is a regular
// file is visited as that one file. Gives the failure that kept the walk from starting
// (the root cannot be examined, opened, or listed at all); failures further down only
// skip the folder concerned.
platform::Error walkFiles(const std::string& root, std::chrono::milliseconds minAge, const OnFile& onFile,
                          const OnFolderLeft& onFolderLeft = {});

}  // namespace files
