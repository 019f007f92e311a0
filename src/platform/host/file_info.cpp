#include "platform/host/file_info.h"

namespace platform::host {

FileInfo fileInfo(const struct stat& st) {
  FileInfo info;
  if (S_ISLNK(st.st_mode)) info.kind = Kind::link;
  else if (S_ISDIR(st.st_mode)) info.kind = Kind::folder;
  else if (S_ISREG(st.st_mode)) info.kind = Kind::file;
  else info.kind = Kind::special;
  info.isDir = S_ISDIR(st.st_mode);
  info.size = st.st_size;
  info.modMs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  return info;
}

}  // namespace platform::host
