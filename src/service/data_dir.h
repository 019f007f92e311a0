#pragma once
#include <string>

namespace service {

// LOCALAPPDATA joined with "Vantle" (or the fallback of the backend when it is empty),
// created on every call; failures to create it are ignored.
std::string dataDir();

}  // namespace service
