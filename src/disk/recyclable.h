#pragma once
// The recyclable set: the files that "POST /api/disk/recycle" may touch, exactly as the
// latest analysis spelled them. Its lock is held for nothing but the set itself.
#include <string>
#include <vector>

#include "disk/biggest.h"

namespace disk {

// Marks each file's protection and makes the unprotected ones the whole set.
void replaceRecyclable(std::vector<BigFile>& biggest);
bool isRecyclable(const std::string& path);
void forgetRecyclable(const std::string& path);

}  // namespace disk
