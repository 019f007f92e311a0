// What both backends share for entries: failure injection, the entry name check, and the
// walk from a folder down to a file.
#include "platform/entry.h"

#include "platform/backend.h"
#include "platform/fault.h"

namespace platform {

Result<Entry> openEntryAt(const Dir& parent, const std::string& name) {
  if (auto e = checkEntryName(name)) return fail<Entry>(e);
  return backend::openEntryAt(parent, name);
}

Result<Dir> holdDir(const std::string& path) {
  if (auto e = fault::check(fault::Op::openDir, path)) return fail<Dir>(e);
  return backend::holdDir(path);
}

Result<Dir> holdDirAt(const Dir& parent, const std::string& name) {
  // The injected failure comes before the name check, so a hook sees malformed names too.
  if (auto e = fault::check(fault::Op::openDir, name)) return fail<Dir>(e);
  if (auto e = checkEntryName(name)) return fail<Dir>(e);
  return backend::holdDirAt(parent, name);
}

// Holds root, then each folder named in rest through the one before it, and last opens the file.
// For "a\b\x.dll" the folders are root, a and b, and the name is x.dll. An early return releases
// every folder held so far.
Result<HeldFile> holdFileBelow(const std::string& root, std::string_view rest) {
  Result<HeldFile> r;
  auto top = holdDir(root);
  if (!top.ok()) return fail<HeldFile>(top.error);
  r.value().folders.push_back(std::move(top.value()));
  // Each pass takes the text up to the first backslash and drops both; an empty element, as from a
  // doubled backslash, fails the entry name check.
  for (std::size_t end; (end = rest.find('\\')) != std::string_view::npos; rest.remove_prefix(end + 1)) {
    auto sub = holdDirAt(r.value().parent(), std::string(rest.substr(0, end)));
    if (!sub.ok()) return fail<HeldFile>(sub.error);
    r.value().folders.push_back(std::move(sub.value()));
  }
  r.value().name = std::string(rest);
  auto file = openEntryAt(r.value().parent(), r.value().name);
  if (!file.ok()) return fail<HeldFile>(file.error);
  r.value().file = std::move(file.value());
  return r;
}

}  // namespace platform
