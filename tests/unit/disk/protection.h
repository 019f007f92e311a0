#pragma once
// The protection as the program resolves it for a batch: the system folders that the
// environment names now, and the data folder where LOCALAPPDATA puts it.
#include <string>

#include "disk/protect.h"
#include "platform/env.h"

namespace disk::test {

inline Protection protectionNow() { return protection(platform::dataFolder()); }

inline bool isProtected(const std::string& path) { return disk::isProtected(path, protectionNow()); }

}  // namespace disk::test
