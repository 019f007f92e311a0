/*
 * Turns errno values into the platform's errors, pairing a neutral code for callers to branch on
 * with the system's text.
 */
#include "platform/host/error.h"

#include <cerrno>
#include <cstring>

#include "platform/backend.h"

namespace platform::host {
namespace {

Errc codeOf(int err) {
  switch (err) {
    case 0: return Errc::ok;
    case ENOENT: return Errc::notFound;
    case EACCES:
    case EPERM: return Errc::denied;
    case ENOTDIR:
    // O_NOFOLLOW can report a link as ELOOP, which to a caller that wanted a real folder means it
    // is not one.
    case ELOOP: return Errc::notDir;
    case EEXIST: return Errc::exists;
    case EBUSY:
    case ETXTBSY: return Errc::busy;
    case ENOTEMPTY: return Errc::notEmpty;
    default: return Errc::other;
  }
}

}  // namespace

Error errnoError(int err) {
  if (err == 0) return {};
  char buf[128];
  return makeError(codeOf(err), strerror_r(err, buf, sizeof buf));  // GNU form: thread-safe
}

// Call this before anything else that could overwrite errno.
Error lastError() { return errnoError(errno); }

}  // namespace platform::host

namespace platform {

Error backend::systemError(int code) { return host::errnoError(code); }

}  // namespace platform
