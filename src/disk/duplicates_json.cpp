#include "disk/disk.h"

namespace disk {

service::Json duplicatesJSON(const Duplicates& found) {
  service::Json groups;  // null when empty
  for (const DuplicateGroup& g : found.Groups) {
    service::Json files = service::Json::array();
    for (const DuplicateFile& f : g.Files) files.push_back({{"path", f.Path}, {"mod", f.Mod}});
    groups.push_back({{"size", g.Size}, {"files", std::move(files)}});
  }
  service::Json out;
  out["groups"] = std::move(groups);
  out["wasted"] = found.Wasted;
  out["files"] = found.Files;
  out["unreadable"] = found.Unreadable;
  return out;
}

}  // namespace disk
