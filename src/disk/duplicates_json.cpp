#include "disk/disk.h"

namespace disk {

void writeDuplicatesJSON(const Duplicates& found, const std::function<void(std::string_view)>& write) {
  write("{\"groups\":");
  if (found.Groups.empty()) write("null");
  for (std::size_t i = 0; i < found.Groups.size(); ++i) {
    const DuplicateGroup& g = found.Groups[i];
    service::Json files = service::Json::array();
    for (const DuplicateFile& f : g.Files) files.push_back({{"path", f.Path}, {"mod", f.Mod}});
    write(i == 0 ? "[" : ",");
    write(service::encodeJSON({{"size", g.Size}, {"files", std::move(files)}}));
  }
  if (!found.Groups.empty()) write("]");
  service::Json totals;
  totals["wasted"] = found.Wasted;
  totals["files"] = found.Files;
  totals["unreadable"] = found.Unreadable;
  const std::string rest = service::encodeJSON(totals);
  write(",");
  write(std::string_view(rest).substr(1));  // its members, after the groups
}

}  // namespace disk
