#include "platform/listing.h"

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

}  // namespace platform
