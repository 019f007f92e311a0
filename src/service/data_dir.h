#pragma once
#include <string>

namespace service {

// LOCALAPPDATA joined with "Vantle" (or the fallback of the backend when it is empty),
// created on every call as the user's alone; failures to create it are ignored.
std::string dataDir();

}  // namespace service
