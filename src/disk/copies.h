#pragma once
// The copies that the last search for duplicates found, which "POST
// /api/disk/duplicates/recycle" may move to the Recycle Bin: each with its group and what
// the search saw of it. Every group keeps a copy: a request that would leave a group
// none, counting the copies gone before, is refused whole, and a copy goes only while
// another of its group is still there as it was found. Their lock is held for nothing
// but the copies themselves.
#include <string>
#include <vector>

#include "disk/duplicates.h"
#include "disk/protect.h"
#include "json/json.h"

namespace disk {

// Makes the search's copies the ones that may be recycled, each marked protected or not
// as `protection` has it now. None may be when the searched folder could not be told.
void replaceCopies(Duplicates found, const Protection& protection);

// No copies, as a search begins: the page lists no copy of the last search while another
// runs, and the memory they hold goes before the walk needs its own.
void forgetCopies();

// The protected copies of the last search, in the order of its groups.
std::vector<std::string> protectedCopies();

struct RefusedCopy {
  std::string Path;
  std::string Error;  // a sentence for the user
};

void to_json(json::Json& j, const RefusedCopy& refused);

struct RecycledCopies {
  enum class Refusal {
    none,
    unknown,   // a path that is not a copy of the last search: nothing was done
    lastCopy,  // a group would have no copy left: nothing was done
  };
  Refusal refusal = Refusal::none;
  std::vector<std::string> Recycled;
  std::vector<RefusedCopy> Refused;
};

// Moves the copies that `paths` name to the Recycle Bin, a group at a time: each only
// while it is still the file found and not protected (as `protection` has it), and
// while another copy of its group not asked for is still there as it was found.
RecycledCopies recycleCopies(const std::vector<std::string>& paths, const Protection& protection);

}  // namespace disk
