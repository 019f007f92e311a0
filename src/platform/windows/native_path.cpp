/*
 * Returns the path exactly as given: no conversion is applied on Windows.
 */
#include "platform/native_path.h"

namespace platform {

std::string nativePath(const std::string& path) { return path; }

}  // namespace platform
