#pragma once
// What the neutral recycleFile asks of each backend.
#include <string>

#include "platform/entry.h"

namespace platform::backend {

// changed: the name no longer reaches the opened file; nothing was moved.
enum class Moved { done, failed, aborted, changed };

// Moves the file `name` of `parent`, open as `file`, to the Recycle Bin. `aborted`: the
// move was declined, as the shell's question before deleting for good is.
Moved moveToRecycleBin(const Dir& parent, const std::string& name, const Entry& file);

}  // namespace platform::backend
