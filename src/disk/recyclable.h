#pragma once
// The recyclable set: the files that "POST /api/disk/recycle" may touch, exactly as the
// latest analysis spelled them, with what the analysis saw of each, so that a request can
// tell whether the name still leads to that file. Its lock is held for nothing but the
// set itself.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "disk/biggest.h"
#include "disk/protect.h"
#include "platform/entry.h"

namespace disk {

// Marks the protection of each file of the lists and makes the unprotected ones the whole
// set: files found below `root`, the analysed folder, whose identity was `rootId` (none
// when it could not be told: then no file may be recycled).
void replaceRecyclable(std::span<std::vector<BigFile>> lists, const std::string& root,
                       const std::optional<platform::Identity>& rootId, const Protection& protection);
bool isRecyclable(const std::string& path);
void forgetRecyclable(const std::string& path);

// The listed file, opened anew from the analysed folder down without following a link.
// Errc::denied when the path is not in the set or no longer leads to the file that the
// analysis listed: another analysed folder, a link on the way, another size or time.
platform::Result<platform::HeldFile> reopenRecyclable(const std::string& path);

}  // namespace disk
