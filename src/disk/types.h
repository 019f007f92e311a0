#pragma once
// File types by extension.
#include <array>
#include <cstdint>
#include <string_view>

#include "json/json.h"

namespace disk {

// The ten types in table order; "Other" last.
inline constexpr std::array<std::string_view, 10> typeNames = {
    "Videos", "Images", "Music", "Archives", "Installers", "Documents", "Game data", "Code & apps", "Disk images",
    "Other"};
inline constexpr int otherType = 9;

// The index into typeNames of the file name's type, by its last extension (Unicode
// lower case). An extension under two rows ("ts") takes the first row's type.
int fileTypeIndex(std::string_view name);
inline std::string_view fileType(std::string_view name) { return typeNames[fileTypeIndex(name)]; }

struct TypeStat {
  std::string_view Type;
  std::int64_t Size = 0;
  std::int64_t Files = 0;
};

void to_json(json::Json& j, const TypeStat& stat);

}  // namespace disk
