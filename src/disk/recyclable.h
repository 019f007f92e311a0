#pragma once
// The recyclable set: the files that "POST /api/disk/recycle" may touch, exactly as the
// latest analysis spelled them, with what the analysis saw of each, so that a request can
// tell whether the name still leads to that file. Its lock is held for nothing but the
// set itself. The copies of a search for duplicates are found again the same way.
#include <optional>
#include <string>
#include <vector>

#include "disk/biggest.h"
#include "disk/protect.h"
#include "platform/entry.h"

namespace disk {

// Why a file the program may not touch stays.
inline constexpr const char* wontRemove = "Vantle won't remove that file.";

// What an analysis or a search saw of a file it listed, to tell later whether a name
// still leads to that very file.
struct Listed {
  std::string root;  // the folder analysed or searched
  platform::Identity rootId;
  std::int64_t size = 0;
  std::int64_t modMs = 0;
  std::optional<platform::Identity> id;  // the file's own, when it was read
};

// The listed file, opened anew from its root down without following a link.
// Errc::denied when `path` no longer leads to the file listed: not below the root, the
// root another folder now, a link on the way, another size, time or file.
platform::Result<platform::HeldFile> reopenListed(const std::string& path, const Listed& listed);

// Marks each file's protection and makes the unprotected ones the whole set: files found
// below `root`, the analysed folder, whose identity was `rootId` (none when it could not
// be told: then no file may be recycled).
void replaceRecyclable(std::vector<BigFile>& biggest, const std::string& root,
                       const std::optional<platform::Identity>& rootId, const Protection& protection);
bool isRecyclable(const std::string& path);
void forgetRecyclable(const std::string& path);

// reopenListed() for a file of the set; Errc::denied when it is not in the set.
platform::Result<platform::HeldFile> reopenRecyclable(const std::string& path);

}  // namespace disk
