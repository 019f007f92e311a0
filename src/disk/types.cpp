/*
 * Sorts file names into types by looking their extension up in a table that is built once. The
 * rows of extensions are flattened into a sorted list, which lookup() searches by halves;
 * fileTypeIndex() cuts the extension off the name and lower-cases it first, since the table holds
 * lower case only.
 */
#include "disk/types.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/text.h"

namespace disk {
namespace {

// A row's position is its index into typeNames, so the two must keep the same order. "Other" has
// no row: it is what lookup() gives when nothing matches.
constexpr std::array<std::string_view, 9> typeExtensions = {
    "mp4 mkv avi mov wmv webm flv m4v mpg mpeg ts m2ts",
    "jpg jpeg png gif bmp webp heic tif tiff psd raw cr2 nef arw dng svg ico",
    "mp3 wav flac aac ogg m4a wma opus",
    "zip rar 7z tar gz xz bz2 iso img cab zst",
    "exe msi msix msixbundle appx appxbundle",
    "pdf doc docx xls xlsx ppt pptx txt md csv rtf odt ods epub",
    "pak vpk bsa ba2 upk ucas utoc forge bundle assets resource wad pck big",
    "dll sys lib so jar py js ts go cs cpp h json xml",
    "vhd vhdx vmdk vdi qcow2",
};

struct Extension {
  std::string dotted;  // ".mp4"
  int type;
};

// Sorted by extension, each once: the first row that names an extension keeps it.
std::vector<Extension> buildExtensionMap() {
  std::vector<Extension> map;
  for (int type = 0; type < static_cast<int>(typeExtensions.size()); ++type) {
    std::string_view list = typeExtensions[type];
    while (!list.empty()) {
      size_t start = list.find_first_not_of(" \t\n");
      if (start == std::string_view::npos) break;
      // The last word of a row has no space after it; the cap turns npos into the row's length,
      // which remove_prefix() below needs.
      size_t end = std::min(list.find_first_of(" \t\n", start), list.size());
      map.push_back({"." + std::string(list.substr(start, end - start)), type});
      list.remove_prefix(end);
    }
  }
  // Stable, so that equal extensions stay in row order and unique() keeps the first: ".ts" comes
  // from rows 0 and 7 and stays 0.
  std::stable_sort(map.begin(), map.end(), [](const Extension& a, const Extension& b) { return a.dotted < b.dotted; });
  map.erase(std::unique(map.begin(), map.end(), [](const Extension& a, const Extension& b) { return a.dotted == b.dotted; }),
            map.end());
  return map;
}

// Made while the program loads, before anything can ask; read-only afterwards.
const std::vector<Extension> extensionMap = buildExtensionMap();

int lookup(std::string_view dotted) {
  auto it = std::lower_bound(extensionMap.begin(), extensionMap.end(), dotted,
                             [](const Extension& e, std::string_view key) { return e.dotted < key; });
  // lower_bound() gives the first entry not less than the key, which for an unknown extension is
  // merely its neighbour, hence the comparison.
  return it != extensionMap.end() && it->dotted == dotted ? it->type : otherType;
}

// Searched from the end, dot included: "a.tar.gz" gives ".gz". A separator met first ends the
// search, so a dot in a folder's name does not count.
std::string_view extension(std::string_view name) {
  for (size_t i = name.size(); i-- > 0;) {
    if (name[i] == '.') return name.substr(i);
    if (name[i] == '\\' || name[i] == '/') break;
  }
  return {};
}

}  // namespace

void to_json(json::Json& j, const TypeStat& t) { j = {{"type", t.Type}, {"size", t.Size}, {"files", t.Files}}; }

int fileTypeIndex(std::string_view name) {
  std::string_view ext = extension(name);
  // No extension, or a name ending in a bare dot.
  if (ext.size() < 2) return otherType;
  // The common case, a short ASCII extension, is lower-cased on the stack.
  char lower[16];
  if (ext.size() <= sizeof lower) {
    bool ascii = true;
    for (size_t i = 0; i < ext.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(ext[i]);
      ascii = ascii && c < 0x80;
      lower[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    if (ascii) return lookup(std::string_view(lower, ext.size()));
  }
  return lookup(platform::lowerCase(ext));
}

}  // namespace disk
