/*
 * Converts stat results into the platform's file details, with times in milliseconds since 1970.
 */
#include "platform/host/file_info.h"

namespace platform::host {

FileInfo fileInfo(const struct stat& st) {
  FileInfo info;
  // A link shows up only if the caller did not follow it; stat describes the target instead.
  if (S_ISLNK(st.st_mode)) info.kind = Kind::link;
  else if (S_ISDIR(st.st_mode)) info.kind = Kind::folder;
  else if (S_ISREG(st.st_mode)) info.kind = Kind::file;
  else info.kind = Kind::special;
  info.isDir = S_ISDIR(st.st_mode);
  info.size = st.st_size;
  info.modMs = unixMs(st.st_mtim);
  return info;
}

// tv_nsec counts forward even before 1970: -1 s and 500000000 ns give -500.
std::int64_t unixMs(const struct timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000; }

}  // namespace platform::host
