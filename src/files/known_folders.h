#pragma once
// The well-known folders, named by environment variables, and paths built on them the
// way the catalogue names its folders.
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace files {

// The profile and system folders themselves: never to be emptied or walked as a target.
inline constexpr std::string_view profileAndSystemFolders[] = {
    "USERPROFILE", "HOME", "SystemRoot", "windir", "ProgramFiles",
    "ProgramFiles(x86)", "ProgramData", "APPDATA", "LOCALAPPDATA",
};
// The folders of Windows and of installed programs, and everything below them.
inline constexpr std::string_view systemFolders[] = {"SystemRoot", "ProgramFiles", "ProgramFiles(x86)", "ProgramData"};

using PathList = std::vector<std::string>;
// Produces a target's paths each time it is called.
using PathsFn = std::function<PathList()>;

// The variable's value (SystemRoot falls back to windir) joined with the elements by
// "\" and cleaned; "" when the value is empty, whatever the elements.
std::string envJoin(std::string_view variable, std::initializer_list<std::string_view> elements = {});

template <class... Elements>
std::string envJoin(std::string_view variable, std::string_view first, Elements... more) {
  return envJoin(variable, {first, std::string_view(more)...});
}

// TEMP, or TMP when TEMP is empty.
std::string userTemp();

// A Paths function that always gives this fixed list.
PathsFn list(PathList paths);

}  // namespace files
