#pragma once
// How the host stands in for Windows drives: each drive letter maps to a host folder.
// C: is / unless VANTLE_DRIVES says otherwise ("C=/;D=/mnt/data"; letters in any case).
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/error.h"

namespace platform::host {

// The host folder of each drive letter, A to Z; "" for a letter that is not mapped.
using DriveTable = std::array<std::string, 26>;
DriveTable driveTable();

// The host path of an absolute Windows drive path ("C:\tmp\x" -> "/tmp/x"). A path on
// an unmapped drive, a UNC path or a relative path fails with Errc::notFound.
Result<std::string> hostPath(std::string_view windowsPath);

// The Windows form of an absolute host path, through the drive whose folder is its
// longest prefix; nothing when no drive covers it.
std::optional<std::string> windowsPath(std::string_view hostPath);

}  // namespace platform::host
