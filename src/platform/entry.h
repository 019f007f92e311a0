#pragma once
// Files and folders known by what the file system says they are, not by how a path
// spells them: opened as the entry itself (never what a link there points to), with
// their identity and the full path the system gives them.
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/fs.h"
#include "platform/scoped_handle.h"

namespace platform {

// The same for every name that reaches one file or folder. Windows: the volume's serial
// number and the file id; host: the device and the inode.
struct Identity {
  std::uint64_t volume = 0;
  std::uint64_t fileHigh = 0;
  std::uint64_t fileLow = 0;

  auto operator<=>(const Identity&) const = default;
};

struct EntryKind;
using Entry = SystemHandle<EntryKind>;

// With Follow::no a link at the last element is opened itself; the folders above it are
// resolved as usual.
Result<Entry> openEntry(const std::string& path, Follow follow);
// The entry `name` of `parent` itself, whatever it is.
Result<Entry> openEntryAt(const Dir& parent, const std::string& name);

Result<FileInfo> entryInfo(const Entry& entry);
Result<Identity> entryIdentity(const Entry& entry);
Result<Identity> dirIdentity(const Dir& dir);

// The full path of the open entry as the file system names it, whatever name opened it:
// a drive path (C:\Windows\x.dll) or a share's (\\server\share\x). Windows: the
// normalised final path with the volume's drive letter; host: the kernel's path of it, in
// the form of the drive that covers it. Errc::notFound once it has been deleted.
Result<std::string> finalPath(const Entry& entry);
Result<std::string> finalPath(const Dir& dir);

// A real folder, opened like openDir with Follow::no or openDirAt, that stays where it is
// while held: Windows: nobody can rename or remove it meanwhile (it is shared for reading
// and writing only). Host: as opened; calls through it act on the folder wherever it goes.
Result<Dir> holdDir(const std::string& path);
Result<Dir> holdDirAt(const Dir& parent, const std::string& name);

// A file reached from a folder through the names below it, each opened without following
// a link, every folder on the way held.
struct HeldFile {
  std::vector<Dir> folders;  // the starting folder first, the file's own folder last
  std::string name;
  Entry file;

  const Dir& parent() const { return folders.back(); }
};

// `rest` names the file below `root`, elements separated by "\". Errc::notDir when a
// folder on the way is not a real folder (a link, a junction, a file).
Result<HeldFile> holdFileBelow(const std::string& root, std::string_view rest);

}  // namespace platform
