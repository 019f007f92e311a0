/*
 * Splits, joins and cleans Windows paths as plain text. volumeLen decides where the volume ends,
 * and the other functions treat the rest separately, so ".." cannot eat into a drive or share
 * name. Joined paths and folder names go through cleanPath, which gives them one uniform form.
 */
#include "platform/path.h"

namespace platform {
namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Length of the volume name: 2 for "C:", the length of "\\server\share" for UNC.
size_t volumeLen(std::string_view p) {
  // For "\\srv\data\x" the server scan stops at 5 and the share scan at 10, so 10 is returned. A
  // server without a share gives 0, and so does a name starting with a dot, as in "\\.\".
  if (p.size() >= 2 && p[1] == ':' && isLetter(p[0])) return 2;
  if (p.size() >= 5 && isSeparator(p[0]) && isSeparator(p[1]) && !isSeparator(p[2]) && p[2] != '.') {
    size_t n = 3;
    while (n < p.size() && !isSeparator(p[n])) ++n;  // server
    if (n >= p.size()) return 0;
    ++n;
    if (n >= p.size() || isSeparator(p[n])) return 0;
    while (n < p.size() && !isSeparator(p[n])) ++n;  // share
    return n;
  }
  return 0;
}

std::string fromSlash(std::string s) {
  for (char& c : s)
    if (c == '/') c = '\\';
  return s;
}

}  // namespace

bool isSeparator(char c) { return c == '\\' || c == '/'; }

std::string_view volumeName(std::string_view path) { return path.substr(0, volumeLen(path)); }

bool isAbsPath(std::string_view path) {
  size_t v = volumeLen(path);
  if (v == 0) return false;
  if (v > 2) return true;  // UNC
  // "C:x" is relative to the drive's current folder, so the letter alone is not enough.
  return path.size() > v && isSeparator(path[v]);
}

std::string cleanPath(std::string_view original) {
  size_t volLen = volumeLen(original);
  std::string_view vol = original.substr(0, volLen);
  std::string_view path = original.substr(volLen);
  if (path.empty()) {
    if (volLen > 2) return fromSlash(std::string(original));  // UNC share root
    return std::string(original) + ".";
  }
  bool rooted = isSeparator(path[0]);
  size_t n = path.size();
  std::string out;
  out.reserve(n);
  // r reads from path. dotdot is the length of out that a later ".." may not cut into: the root
  // separator, or the leading ".." elements of a relative path.
  size_t r = 0, dotdot = 0;
  if (rooted) {
    out.push_back('\\');
    r = dotdot = 1;
  }
  while (r < n) {
    if (isSeparator(path[r])) {
      ++r;
    } else if (path[r] == '.' && (r + 1 == n || isSeparator(path[r + 1]))) {
      ++r;
    } else if (path[r] == '.' && path[r + 1] == '.' && (r + 2 == n || isSeparator(path[r + 2]))) {
      r += 2;
      // Drops the last element if there is one. "a\..\..\b" empties out, then keeps the second
      // ".." and ends as "..\b"; in a rooted path the surplus ".." vanishes, so "C:\a\..\..\b"
      // gives "C:\b".
      if (out.size() > dotdot) {
        size_t w = out.size() - 1;
        while (w > dotdot && out[w] != '\\') --w;
        out.resize(w);
      } else if (!rooted) {
        if (!out.empty()) out.push_back('\\');
        out += "..";
        dotdot = out.size();
      }
    } else {
      if ((rooted && out.size() != 1) || (!rooted && !out.empty())) out.push_back('\\');
      for (; r < n && !isSeparator(path[r]); ++r) out.push_back(path[r]);
    }
  }
  if (out.empty()) out = ".";
  return fromSlash(std::string(vol)) + out;
}

std::string joinPath(std::string_view a, std::string_view b) {
  if (a.empty() && b.empty()) return "";
  if (a.empty()) return cleanPath(b);
  if (b.empty()) return cleanPath(a);
  std::string joined(a);
  // The separator goes in even after a bare drive, so "C:" and "x" give "C:\x", not the
  // drive-relative "C:x".
  joined.push_back('\\');
  joined += b;
  return cleanPath(joined);
}

std::string baseName(std::string_view path) {
  if (path.empty()) return ".";
  while (!path.empty() && isSeparator(path.back())) path.remove_suffix(1);
  path.remove_prefix(volumeLen(path));
  size_t i = path.size();
  while (i > 0 && !isSeparator(path[i - 1])) --i;
  path.remove_prefix(i);
  if (path.empty()) return "\\";
  return std::string(path);
}

std::string dirName(std::string_view path) {
  size_t volLen = volumeLen(path);
  std::string vol(path.substr(0, volLen));
  size_t i = path.size();
  while (i > volLen && !isSeparator(path[i - 1])) --i;
  // The cut falls after the last separator: "C:\a\b" leaves "\a\", cleaned to "\a". With a
  // trailing separator, "C:\a\" gives "C:\a", the folder itself.
  std::string dir = cleanPath(path.substr(volLen, i - volLen));
  // A bare share has nothing after its volume; the "." from cleaning is dropped so that the share
  // is its own parent.
  if (dir == "." && volLen > 2) return fromSlash(vol);
  return fromSlash(vol) + dir;
}

}  // namespace platform
