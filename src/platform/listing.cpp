#include "platform/listing.h"

#include "platform/backend.h"
#include "platform/fault.h"

namespace platform {

void Listing::add(ListedEntry e, std::size_t nameStart) {
  e.nameOffset = static_cast<std::uint32_t>(nameStart);
  e.nameSize = static_cast<std::uint32_t>(names.size() - nameStart);
  if (fault::check(fault::Op::placeholder, name(e))) {
    e.attrs |= attr::reparsePoint | attr::recallOnDataAccess;
    e.tag = tag::cloud;
  }
  entries.push_back(e);
}

Error listFolder(const Dir& dir, Listing& out) {
  out.clear();
  if (auto e = fault::check(fault::Op::listDir, "")) return e;
  return backend::listFolder(dir, out);
}

}  // namespace platform
