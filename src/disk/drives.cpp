/*
 * Lists the local drives and sorts paths by their form; only the check for a network drive asks
 * the platform.
 */
#include "disk/disk.h"
#include "platform/drives.h"
#include "platform/path.h"

namespace disk {
namespace {

// Setting bit 0x20 folds capitals: 'C' (0x43) becomes 'c' (0x63).
bool isLetter(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

bool twoSeparators(std::string_view p) {
  return p.size() >= 2 && platform::isSeparator(p[0]) && platform::isSeparator(p[1]);
}

}  // namespace

std::vector<Drive> diskList() {
  std::vector<Drive> drives;
  for (auto& d : platform::localDrives())
    drives.push_back(Drive{std::move(d.root), std::move(d.label), d.total, d.free, d.removable});
  return drives;
}

void to_json(json::Json& j, const Drive& d) {
  j = {{"root", d.Root}, {"label", d.Label}, {"total", d.Total}, {"free", d.Free}, {"removable", d.Removable}};
}

bool isAbsolute(std::string_view p) {
  // "C:" and "C:x" fail, being relative to the drive's current folder.
  const bool letter = p.size() >= 3 && isLetter(p[0]) && p[1] == ':';
  return (letter && platform::isSeparator(p[2])) || twoSeparators(p);
}

bool isForeign(std::string_view p) {
  if (p.starts_with("\\\\?\\")) {
    p.remove_prefix(4);  // the long form of a drive path, and nothing else
    // isAbsolute() goes first: it ensures that p[1] exists.
    if (!isAbsolute(p) || p[1] != ':') return true;
  } else if (p.starts_with("\\??\\") || twoSeparators(p)) {
    return true;
  }
  // Also reached by the long form, now without its prefix.
  return p.size() >= 2 && isLetter(p[0]) && p[1] == ':' && platform::isNetworkDrive(p[0]);
}

}  // namespace disk
