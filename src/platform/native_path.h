#pragma once
#include <string>

namespace platform {

// A path as another program takes it on its command line. Windows: the path itself.
// Host: the host folder its drive maps to; unchanged when no drive maps it.
std::string nativePath(const std::string& path);

}  // namespace platform
