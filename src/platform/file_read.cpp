/*
 * Guards the backend's open: an injected failure wins over the name check, and only a name that
 * passes both reaches the backend.
 */
#include "platform/file_read.h"

#include "platform/entry_name.h"
#include "platform/fault.h"

namespace platform {

Result<OpenFile> openFileAt(const Dir& parent, const std::string& name, ReadPattern pattern) {
  if (auto e = fault::check(fault::Op::readFile, name)) return fail<OpenFile>(e);
  if (auto e = checkEntryName(name)) return fail<OpenFile>(e);
  return backend::openFileAt(parent, name, pattern);
}

}  // namespace platform
