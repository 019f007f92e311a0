/*
 * Asks fault injection first, so an injected failure neither creates nor empties the file.
 */
#include "platform/scratch_file.h"

#include "platform/fault.h"

namespace platform {

Result<ScratchFile> createScratchFile(const std::string& path) {
  if (auto e = fault::check(fault::Op::writeFile, path)) return fail<ScratchFile>(e);
  return backend::createScratchFile(path);
}

}  // namespace platform
