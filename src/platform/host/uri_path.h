#pragma once
#include <string>
#include <string_view>

namespace platform::host {

// A host path as a file URI and a trash description carry it: bytes other than the
// unreserved ones and "/" as %XX.
std::string uriPath(std::string_view path);
// The path back from that form; a "%" without two hex digits stays as it is.
std::string pathOfUri(std::string_view uri);

}  // namespace platform::host
