#pragma once
// A depth-first walk of a folder tree that never follows a link: every folder is opened
// through its parent's open handle, so one swapped for a link mid-walk is never entered.
#include <functional>
#include <string>

#include "files/pool.h"
#include "platform/error.h"
#include "platform/fs.h"

namespace files {

// An entry of the open folder `dir` (for a folder entered: of its parent), as listed;
// `folder` is that folder's path below the root ("" for the root, a\b further down).
using OnEntry = std::function<void(const platform::Dir& dir, const std::string& folder, const std::string& name,
                                   const platform::FileInfo& info)>;
// A sub-folder that could not be opened or listed completely; it is not looked into.
using OnFailure = std::function<void(const platform::Dir& parent, const std::string& folder, const std::string& name,
                                     const platform::Error& error)>;

struct WalkCallbacks {
  OnEntry folderEntered;  // a folder below the root, about to be visited
  OnEntry file;           // a regular file
  OnEntry folderLeft;     // a real folder below the root, its contents visited (or not reachable)
  OnFailure failure;
};

// Visits root and everything below it, entries in ascending byte order of their names, a
// folder before its contents. Links and special entries are passed over (special folders
// below the root are still entered, though never "left"). Only a real folder is walked: a
// root that is a file, a link or special yields nothing and gives Errc::notDir. Gives the
// failure of the root itself: missing (Errc::notFound, also when a folder above it is a
// file), not a folder, not examined, opened or listed in full (the entries read before a
// listing failed are still visited). Failures further down go to `failure` and only skip
// the folder concerned. Every callback may be empty.
platform::Error walk(const std::string& root, const WalkCallbacks& callbacks);

// The same walk on `threads` threads, taking turns through `slots` when given, with the
// same guarantees but in no fixed order: the callbacks run on several threads at once.
// A folder's files and sub-folders may be worked on by any of them; "folder left" comes
// after everything below that folder, from whichever thread finished last, with the
// folder itself closed. One thread is walk() itself.
platform::Error walkParallel(const std::string& root, const WalkCallbacks& callbacks, unsigned threads,
                             Slots* slots = nullptr);

}  // namespace files
