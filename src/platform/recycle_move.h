#pragma once
// What the neutral recycleFile asks of each backend.
#include <string>

namespace platform::backend {

enum class Moved { done, failed, aborted };

// Moves the file to the Recycle Bin. `aborted`: the move was declined, as the shell's
// question before deleting for good is.
Moved moveToRecycleBin(const std::string& path);

}  // namespace platform::backend
