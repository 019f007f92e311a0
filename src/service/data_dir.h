#pragma once
#include <string>

// LOCALAPPDATA joined with "Vantle" (or the fallback of the backend when it is empty),
// created on every call; failures to create it are ignored.
std::string dataDir();
