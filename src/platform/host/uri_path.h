#pragma once
#include <string>
#include <string_view>

namespace platform::host {

// A host path as a file URI and a trash description carry it: bytes other than the
// unreserved ones and "/" as %XX.
std::string uriPath(std::string_view path);

}  // namespace platform::host
