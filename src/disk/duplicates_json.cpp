/*
 * Writes a search's result as JSON in pieces through a callback, encoding one group at a time so
 * that no Json of the whole result is built.
 */
#include "disk/disk.h"

namespace disk {

void to_json(json::Json& j, const DuplicateFile& f) { j = {{"path", f.Path}, {"mod", f.Mod}}; }

void to_json(json::Json& j, const DuplicateGroup& g) { j = {{"size", g.Size}, {"files", g.Files}}; }

void writeDuplicatesJSON(const Duplicates& found, const std::function<void(std::string_view)>& write) {
  write("{\"groups\":");
  if (found.Groups.empty()) write("null");
  for (std::size_t i = 0; i < found.Groups.size(); ++i) {
    write(i == 0 ? "[" : ",");
    write(json::encodeJSON(json::Json(found.Groups[i])));
  }
  if (!found.Groups.empty()) write("]");
  // Encoded as an object of its own; without its opening brace, its members and closing brace
  // complete the object begun above.
  const json::Json totals = {{"wasted", found.Wasted}, {"files", found.Files}, {"unreadable", found.Unreadable}};
  const std::string rest = json::encodeJSON(totals);
  write(",");
  write(std::string_view(rest).substr(1));  // its members, after the groups
}

}  // namespace disk
