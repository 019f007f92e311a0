#pragma once
// Windows path rules, the only ones the program knows. Pure text work, no I/O.
#include <string>
#include <string_view>

namespace platform {

bool isSeparator(char c);

// The volume name: "C:" for drive paths, "\\server\share" for UNC paths, "" otherwise.
std::string_view volumeName(std::string_view path);

// A drive letter or a share followed by a separator: C:\x, \\server\share\x.
bool isAbsPath(std::string_view path);

// Lexical cleaning: "/" becomes "\", runs of separators collapse, "." and ".." resolve,
// no trailing separator except after a volume root (C:\). "" becomes ".".
std::string cleanPath(std::string_view path);

// Joins the non-empty elements with "\" and cleans the result; all empty gives "".
std::string joinPath(std::string_view a, std::string_view b);

template <class... More>
std::string joinPath(std::string_view a, std::string_view b, std::string_view c, More... more) {
  return joinPath(joinPath(a, b), c, more...);
}

// Last element (after the last separator), and everything before it, volume kept.
std::string baseName(std::string_view path);
std::string dirName(std::string_view path);

}  // namespace platform
