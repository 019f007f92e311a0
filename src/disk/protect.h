#pragma once
#include <string>

namespace disk {

// Whether the program must never move the file at `path` to the Recycle Bin: anything
// below the Windows folder, the program folders or the shared program data, anything in
// or beginning with the data folder, and anything directly in a volume's root.
bool isProtected(const std::string& path);

}  // namespace disk
