#pragma once
// The program's own working files, such as the lists of a scan's preview: made for the
// user alone, written and read at any place, by several threads at once.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/error.h"
#include "platform/scoped_handle.h"

namespace platform {

struct ScratchKind;
using ScratchFile = SystemHandle<ScratchKind>;

// Creates the file, or empties one that is there, for reading and writing. Failure
// injection: fault::Op::writeFile (path).
Result<ScratchFile> createScratchFile(const std::string& path);
Error writeScratchAt(const ScratchFile& file, std::int64_t offset, std::string_view data);
// The bytes read, fewer than the buffer holds only at the end of the file.
Result<std::size_t> readScratchAt(const ScratchFile& file, std::int64_t offset, std::span<char> buffer);

namespace backend {
Result<ScratchFile> createScratchFile(const std::string& path);
}

}  // namespace platform
