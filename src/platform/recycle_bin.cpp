/*
 * Queries, lists and empties the Recycle Bin and moves single files into it, with a
 * fault-injection point ahead of each backend call. recycleFile does not rely on the backend's
 * word alone: after a reported success it looks for the file under its old name.
 */
#include "platform/recycle_bin.h"

#include "platform/backend.h"
#include "platform/entry.h"
#include "platform/fault.h"
#include "platform/recycle_move.h"

namespace platform {
namespace {

backend::Moved move(const HeldFile& held) {
  if (fault::check(fault::Op::recycle, held.name)) return backend::Moved::failed;
  // Reports success without moving anything, so that the stillThere check in recycleFile meets a
  // file left in place.
  if (fault::check(fault::Op::recycleKept, held.name)) return backend::Moved::done;
  return backend::moveToRecycleBin(held.parent(), held.name, held.file);
}

// Whether the opened file still lies in its folder under its name; when that cannot be
// told, it is taken to be there.
bool stillThere(const HeldFile& held) {
  auto now = openEntryAt(held.parent(), held.name);
  if (!now.ok()) return now.error.code != Errc::notFound;
  auto a = entryIdentity(now.value()), b = entryIdentity(held.file);
  // Comparing identities tells the held file from a new one that has since taken its name; a
  // different identity means the held file has gone from there.
  return !a.ok() || !b.ok() || a.value() == b.value();
}

}  // namespace

Result<RecycleBinInfo> queryRecycleBin() {
  if (auto e = fault::check(fault::Op::queryRecycleBin, "")) return fail<RecycleBinInfo>(e);
  return backend::queryRecycleBin();
}

Result<std::vector<RecycledItem>> listRecycleBin() {
  if (auto e = fault::check(fault::Op::queryRecycleBin, "")) return fail<std::vector<RecycledItem>>(e);
  return backend::listRecycleBin();
}

Error emptyRecycleBin() {
  if (auto e = fault::check(fault::Op::emptyRecycleBin, "")) return e;
  return backend::emptyRecycleBin();
}

Error recycleFile(const HeldFile& held) {
  switch (move(held)) {
    case backend::Moved::failed:
      return makeError(Errc::other, "Couldn't move it to the Recycle Bin (it may be open in another app).");
    case backend::Moved::aborted:
      return makeError(Errc::other, "Cancelled.");
    case backend::Moved::changed:
      return makeError(Errc::denied, "It is no longer the file that was opened.");
    case backend::Moved::done:
      // Only a reported success leaves the switch and reaches the check below.
      break;
  }
  if (stillThere(held)) return makeError(Errc::busy, "The file is still there \u2014 it may be in use.");
  return {};
}

}  // namespace platform
