#pragma once
// How the disk's walks take the entries of a folder's listing: which are files to count,
// which folders to enter, and what is passed over. Links and junctions are never followed.
#include <cstdint>
#include <string_view>

#include "platform/listing.h"
#include "platform/text.h"

namespace disk {

// Files whose data is not on this machine: reading them would fetch it.
inline constexpr std::uint32_t offlineMask =
    platform::attr::offline | platform::attr::recallOnOpen | platform::attr::recallOnDataAccess;

enum class Met { file, folder, specialFolder, nothing };

inline Met classify(std::uint32_t attrs, std::uint32_t reparseTag) {
  namespace attr = platform::attr;
  namespace tag = platform::tag;
  const bool dir = attrs & attr::directory;
  if ((attrs & attr::reparsePoint) && reparseTag != tag::dedup) {
    // Tag 0 is no valid tag: Wine lists a link to a Unix folder that way.
    if ((reparseTag & tag::nameSurrogate) || reparseTag == 0) return Met::nothing;
    return dir ? Met::specialFolder : Met::nothing;
  }
  return dir ? Met::folder : Met::file;
}

// Skipped below the root, in any case.
inline bool isSystemVolumeInformation(std::string_view name) {
  return name.size() == 25 && platform::equalFold(name, "System Volume Information");
}

}  // namespace disk
