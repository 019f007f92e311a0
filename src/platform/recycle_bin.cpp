#include "platform/recycle_bin.h"

#include "platform/backend.h"
#include "platform/fault.h"
#include "platform/fs.h"
#include "platform/recycle_move.h"

namespace platform {
namespace {

backend::Moved move(const std::string& path) {
  if (fault::check(fault::Op::recycle, path)) return backend::Moved::failed;
  if (fault::check(fault::Op::recycleKept, path)) return backend::Moved::done;
  return backend::moveToRecycleBin(path);
}

}  // namespace

Result<RecycleBinInfo> queryRecycleBin() {
  if (auto e = fault::check(fault::Op::queryRecycleBin, "")) return fail<RecycleBinInfo>(e);
  return backend::queryRecycleBin();
}

Error emptyRecycleBin() {
  if (auto e = fault::check(fault::Op::emptyRecycleBin, "")) return e;
  return backend::emptyRecycleBin();
}

Error recycleFile(const std::string& path) {
  switch (move(path)) {
    case backend::Moved::failed:
      return makeError(Errc::other, "Couldn't move it to the Recycle Bin (it may be open in another app).");
    case backend::Moved::aborted:
      return makeError(Errc::other, "Cancelled.");
    case backend::Moved::done:
      break;
  }
  if (statPath(path, Follow::no).ok()) return makeError(Errc::busy, "The file is still there \u2014 it may be in use.");
  return {};
}

}  // namespace platform
