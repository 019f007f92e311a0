#pragma once
// The handle-relative folder calls, without failure injection or the entry name check:
// the neutral front adds them, and the trash code uses these directly on listed names.
#include <span>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/listing.h"

namespace platform::host {

inline int fdOf(const Dir& dir) { return static_cast<int>(dir.get()); }

// Creates the host folder with its missing parents; an existing folder is fine.
Error makeHostDirs(const std::string& hostPath);

// Opens the real folder `name` of the folder fd, never following a link.
Result<Dir> openDirAtFd(int fd, const std::string& name);

// How much a listing reads of each entry. For the disk analysis, only what its listing
// needs: a file's size and time, and a mount point where the folder's type is not listed.
// For listDir, every entry's details, an entry whose details cannot be read ending the
// listing with that failure.
enum class Detail { listing, every };

// Adds the entries of the folder fd to the listing, read through `buffer` (aligned for
// 64-bit fields); entries removed meanwhile are left out.
Error listFd(int fd, Listing& out, std::span<char> buffer, Detail detail);
// Appends the entries of the folder fd, as listDir gives them.
Error listFd(int fd, std::vector<DirEntry>& out);

}  // namespace platform::host
