#pragma once
// File system access. Paths are Windows paths; the host backend maps drive letters to
// host folders (C: is / unless VANTLE_DRIVES says otherwise, as in "C=/;D=/mnt/data").
#include <cstdint>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/scoped_handle.h"

namespace platform {

enum class Kind : std::uint8_t {
  file,     // regular file (a data-deduplication reparse point counts as one)
  folder,   // a directory that is not a link, junction or mount point
  link,     // symbolic link, junction or mount point: never followed by the cleaner
  special,  // any other reparse point, device, pipe or socket; may be a directory too
};

struct FileInfo {
  Kind kind = Kind::file;
  bool isDir = false;    // folders, and special entries that are directories
  bool offline = false;  // data not on this machine (cloud placeholder, offline file)
  std::int64_t size = 0;   // logical length in bytes
  std::int64_t modMs = 0;  // last-write time, Unix milliseconds
};

struct DirEntry {
  std::string name;
  FileInfo info;  // as listed, links not followed
};

enum class Follow { no, yes };

Result<FileInfo> statPath(const std::string& path, Follow follow);
bool exists(const std::string& path);  // any entry, links followed

Error makeDirs(const std::string& path);  // with missing parents; an existing folder is fine
// The same for a folder that is the user's alone, such as the data folder. Host: mode
// 0700, and an existing folder of this user's that others may enter is closed to them
// (its owner's own bits kept). Windows: as makeDirs; the user's profile is private already.
Error makePrivateDir(const std::string& path);
Result<std::string> readFile(const std::string& path);
// Creates or truncates the file, for the user alone, writes the data and flushes it to
// the disk.
Error writeFileDurable(const std::string& path, const std::string& data);
Error renameReplace(const std::string& from, const std::string& to);
Error setModTime(const std::string& path, std::int64_t modMs);

// An open folder. Folders inside it are opened through it, so a folder swapped for a
// link or a junction after it was listed is never entered.
struct DirKind;
using Dir = SystemHandle<DirKind>;

// Opens a real folder. With Follow::no a path whose last element is a link fails with
// Errc::notDir; the folders above it are resolved as usual.
Result<Dir> openDir(const std::string& path, Follow follow);
// Opens the entry `name` of `parent` without following it; Errc::notDir unless it is a
// real folder (or a special entry that is a directory).
Result<Dir> openDirAt(const Dir& parent, const std::string& name);
Result<FileInfo> dirInfo(const Dir& dir);  // the open folder's own information
// Appends every entry but "." and "..", in no particular order. An error means the
// listing stopped early; the entries read until then are kept. Entries that vanish
// while being listed are left out.
Error listDir(const Dir& dir, std::vector<DirEntry>& out);
// Deletes the entry `name` of `parent` that is not a folder: a file, or a link itself.
// Errc::notFound when it is already gone. A file that stays keeps its attributes: Windows
// deletes a read-only file ignoring the attribute where the system can, and otherwise
// clears it for one more attempt and sets it again when that fails too; the host never
// changes a mode (unlinking does not depend on it).
Error removeFileAt(const Dir& parent, const std::string& name);
// Removes the empty real folder `name` of `parent`; never follows a link.
Error removeDirAt(const Dir& parent, const std::string& name);

}  // namespace platform
