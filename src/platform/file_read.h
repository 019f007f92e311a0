#pragma once
// Reading the content of files met in a walk, to compare them: a file is opened through
// its open folder and never through a link, and says which file it is, so that the hard
// links of one file can be told from copies.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "platform/entry.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "platform/scoped_handle.h"

namespace platform {

struct ReadKind;
using ReadHandle = SystemHandle<ReadKind>;

struct OpenFile {
  ReadHandle handle;
  Identity id;  // the same for every hard link of the file, and as entryIdentity() gives it
  std::int64_t size = 0;
  std::int64_t modMs = 0;  // last-write time, Unix milliseconds
};

// How the file will be read, for the system's read-ahead.
enum class ReadPattern { ends, whole };

// Opens the regular file `name` of `parent` for reading, never following a link. A link,
// folder, device, or a file whose data is not on this machine (a cloud placeholder) is
// refused with Errc::other; nothing is read or recalled. Failure injection:
// fault::Op::readFile (name).
Result<OpenFile> openFileAt(const Dir& parent, const std::string& name, ReadPattern pattern);

// Reads from `offset` into the buffer: the number of bytes read, fewer than the buffer
// holds only at the end of the file.
Result<std::size_t> readAt(const ReadHandle& file, std::int64_t offset, std::span<char> buffer);

namespace backend {
Result<OpenFile> openFileAt(const Dir& parent, const std::string& name, ReadPattern pattern);
}

}  // namespace platform
