// What both backends share for folders and files: failure injection, and the check that
// an entry name names one entry of its folder ("", ".", ".." or a "/" in it could reach
// outside the folder through the calls relative to it).
#include "platform/backend.h"
#include "platform/entry_name.h"
#include "platform/fault.h"
#include "platform/fs.h"

namespace platform {

Error checkEntryName(const std::string& name) {
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
    return makeError(Errc::other, "not the name of one entry: \"" + name + "\"");
  return {};
}

Result<Dir> openDir(const std::string& path, Follow follow) {
  if (auto e = fault::check(fault::Op::openDir, path)) return fail<Dir>(e);
  return backend::openDir(path, follow);
}

Result<Dir> openDirAt(const Dir& parent, const std::string& name) {
  if (auto e = fault::check(fault::Op::openDir, name)) return fail<Dir>(e);
  if (auto e = checkEntryName(name)) return fail<Dir>(e);
  return backend::openDirAt(parent, name);
}

Error listDir(const Dir& dir, std::vector<DirEntry>& out) {
  if (auto e = fault::check(fault::Op::listDir, "")) return e;
  return backend::listDir(dir, out);
}

Error removeFileAt(const Dir& parent, const std::string& name) {
  if (auto e = fault::check(fault::Op::removeFile, name)) return e;
  if (auto e = checkEntryName(name)) return e;
  return backend::removeFileAt(parent, name);
}

Error removeDirAt(const Dir& parent, const std::string& name) {
  if (auto e = fault::check(fault::Op::removeDir, name)) return e;
  if (auto e = checkEntryName(name)) return e;
  return backend::removeDirAt(parent, name);
}

Error writeFileDurable(const std::string& path, const std::string& data) {
  if (auto e = fault::check(fault::Op::writeFile, path)) return e;
  return backend::writeFileDurable(path, data);
}

Error renameReplace(const std::string& from, const std::string& to) {
  if (auto e = fault::check(fault::Op::rename, to)) return e;
  return backend::renameReplace(from, to);
}

}  // namespace platform
