/*
 * Turns raw listing entries into kinds and FileInfo records, and lists a folder through the
 * backend with injected faults laid over the result.
 */
#include "platform/listing.h"

#include "platform/backend.h"
#include "platform/fault.h"

namespace platform {

Kind kindOf(std::uint32_t attrs, std::uint32_t reparseTag) {
  const bool dir = attrs & attr::directory;
  if (attrs & attr::reparsePoint) {
    // Tag 0 is no valid tag: Wine lists a Unix symbolic link to a folder that way.
    if (reparseTag == tag::symlink || reparseTag == tag::mountPoint || reparseTag == 0) return Kind::link;
    if (reparseTag == tag::dedup && !dir) return Kind::file;
    return Kind::special;
  }
  if (attrs & attr::device) return Kind::special;
  return dir ? Kind::folder : Kind::file;
}

FileInfo infoOf(const ListedEntry& e) {
  FileInfo info;
  info.kind = kindOf(e.attrs, e.tag);
  // A special entry with the folder bit still counts as a folder here; a link to a folder does
  // not.
  info.isDir = info.kind == Kind::folder || (info.kind == Kind::special && (e.attrs & attr::directory));
  info.offline = e.attrs & (attr::offline | attr::recallOnOpen | attr::recallOnDataAccess);
  info.size = e.size;
  info.modMs = e.modMs;
  return info;
}

void backend::appendDirEntries(const Listing& listing, std::vector<DirEntry>& out) {
  // Reserving an exact size on each append could reallocate every time, so only an empty vector is
  // sized ahead.
  if (out.empty()) out.reserve(listing.entries.size());
  for (const ListedEntry& e : listing.entries) out.push_back(DirEntry{std::string(listing.name(e)), infoOf(e)});
}

Error listFolder(const Dir& dir, Listing& out) {
  out.clear();
  if (auto e = fault::check(fault::Op::listDir, "")) return e;
  Error listed = backend::listFolder(dir, out);
  for (ListedEntry& e : out.entries) {
    // With these changes infoOf reports the entry as Kind::special and offline. Entries kept from
    // a listing that stopped early are marked too.
    if (fault::check(fault::Op::placeholder, out.name(e))) {
      e.attrs |= attr::reparsePoint | attr::recallOnDataAccess;
      e.tag = tag::cloud;
    }
  }
  return listed;
}

}  // namespace platform
