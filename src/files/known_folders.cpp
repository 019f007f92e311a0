/*
 * Builds folder paths from environment variables, which are read again on each call.
 */
#include "files/known_folders.h"

#include "platform/env.h"
#include "platform/path.h"

namespace files {

std::string envJoin(std::string_view variable, std::initializer_list<std::string_view> elements) {
  std::string value = platform::getEnv(variable);
  if (value.empty() && variable == "SystemRoot") value = platform::getEnv("windir");
  if (value.empty()) return "";
  std::string path = platform::cleanPath(value);
  for (std::string_view element : elements) path = platform::joinPath(path, element);
  return path;
}

std::string userTemp() {
  std::string temp = platform::getEnv("TEMP");
  return temp.empty() ? platform::getEnv("TMP") : temp;
}

PathsFn list(PathList paths) {
  // The closure owns the list and returns a copy per call, so a caller may change what it gets.
  return [paths = std::move(paths)] { return paths; };
}

}  // namespace files
