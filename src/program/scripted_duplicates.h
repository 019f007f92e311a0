#pragma once
// -duplicates PATH [-min BYTES] [-json]: the groups of identical files below a folder.
#include <cstdint>
#include <optional>
#include <string>

namespace program {

// Prints the groups and gives the exit status: 0; 1 when the folder cannot be opened or
// some file or folder below it could not be read; 2 for a path that is not a full one.
int findDuplicates(const std::string& path, std::optional<std::int64_t> minSize, bool json);

}  // namespace program
