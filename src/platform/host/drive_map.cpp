/*
 * Translates between Windows drive paths and host paths through a table of 26 folders built from
 * the environment. hostPath goes from the letter to its folder and appends the rest; windowsPath
 * searches the whole table for the longest folder that covers the path. A path that cannot be
 * mapped is an error from the first and an empty optional from the second.
 */
#include "platform/host/drive_map.h"

#include <cstdlib>

#include "platform/path.h"

namespace platform::host {
namespace {

int letterIndex(char c) {
  if (c >= 'a' && c <= 'z') return c - 'a';
  if (c >= 'A' && c <= 'Z') return c - 'A';
  return -1;
}

// Joining and prefix tests rely on a folder without a final slash: "/mnt/data/" becomes
// "/mnt/data", and only the root keeps its own.
std::string trimTrailingSlashes(std::string_view folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
  return std::string(folder);
}

Error notMapped() { return makeError(Errc::notFound, "The path is not on a mapped drive"); }

}  // namespace

// Read on every call: tests and fixtures change the variable while the process runs.
DriveTable driveTable() {
  DriveTable table;
  table[2] = "/";
  const char* raw = std::getenv("VANTLE_DRIVES");
  std::string_view spec = raw ? raw : "";
  while (!spec.empty()) {
    size_t end = spec.find(';');
    std::string_view item = spec.substr(0, end);
    spec = end == std::string_view::npos ? std::string_view{} : spec.substr(end + 1);
    // Malformed items are skipped without an error, "D=data" among them because its folder is not
    // absolute. When a letter comes twice, the later item wins.
    if (item.size() < 3 || item[1] != '=' || item[2] != '/') continue;
    int i = letterIndex(item[0]);
    if (i >= 0) table[i] = trimTrailingSlashes(item.substr(2));
  }
  return table;
}

Result<std::string> hostPath(std::string_view windowsPath) {
  if (!isAbsPath(windowsPath) || volumeName(windowsPath).size() != 2) return fail<std::string>(notMapped());
  int i = letterIndex(windowsPath[0]);
  DriveTable table = driveTable();
  if (table[i].empty()) return fail<std::string>(notMapped());
  // Cleaning first resolves "..", so the result never climbs above the drive's folder.
  std::string rest = cleanPath(windowsPath).substr(2);
  for (char& c : rest)
    if (c == '\\') c = '/';
  Result<std::string> r;
  // With D: on /mnt/data, "D:\" gives /mnt/data and "D:\x" gives /mnt/data/x. A drive on / uses
  // the rest alone, as joining would put two slashes in front.
  if (rest == "/") r.value() = table[i];
  else if (table[i] == "/") r.value() = std::move(rest);
  else r.value() = table[i] + rest;
  return r;
}

std::optional<std::string> windowsPath(std::string_view hostPath) {
  if (hostPath.empty() || hostPath[0] != '/') return std::nullopt;
  DriveTable table = driveTable();
  int best = -1;
  for (int i = 0; i < 26; ++i) {
    const std::string& folder = table[i];
    // A folder of equal length does not replace the best so far, so of two letters on the same
    // folder the earlier one is used.
    if (folder.empty() || (best >= 0 && folder.size() <= table[best].size())) continue;
    // The prefix must end at a slash or at the end of the path, or /mnt/data would also claim
    // /mnt/database.
    bool covers = folder == "/" || (hostPath.starts_with(folder) &&
                                    (hostPath.size() == folder.size() || hostPath[folder.size()] == '/'));
    if (covers) best = i;
  }
  if (best < 0) return std::nullopt;
  std::string_view rest = table[best] == "/" ? hostPath : hostPath.substr(table[best].size());
  std::string out{static_cast<char>('A' + best), ':', '\\'};
  out += rest;
  return cleanPath(out);
}

}  // namespace platform::host
