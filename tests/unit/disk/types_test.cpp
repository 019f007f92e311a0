// File types by extension.
#include <gtest/gtest.h>

#include "disk/types.h"
#include "service/json_io.h"

namespace {

using json::encodeJSON;
using json::Json;

// Only what follows the last dot counts: "backup.tar.gz" goes by gz, and "x.mp4.part" by part,
// which gives Other. A dot before a separator of either kind belongs to a folder, so "a.b\\c" has
// no extension. Bytes outside ASCII before the dot do not disturb "PDF".
TEST(FileType, ByTheLastExtensionInAnyCase) {
  const std::pair<const char*, const char*> cases[] = {
      {"Report.PDF", "Documents"},      {"backup.tar.gz", "Archives"},  {"movie.mkv", "Videos"},
      {"clip.TS", "Videos"},            {"photo.JpEg", "Images"},       {"song.opus", "Music"},
      {"setup.msixbundle", "Installers"}, {"data.pak", "Game data"},    {"lib.so", "Code & apps"},
      {"disk.qcow2", "Disk images"},    {"Makefile", "Other"},          {".gitignore", "Other"},
      {"notes.", "Other"},              {"a.b\\c", "Other"},            {"a.b/c", "Other"},
      {"", "Other"},                    {"x.mp4.part", "Other"},        {"\xC3\x89T\xC3\x89.PDF", "Documents"},
      {"x.\xC3\x89XE", "Other"},        {"x.verylongextensionname", "Other"},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(disk::fileType(name), type) << name;
}

TEST(FileType, TheAmpersandIsEscapedInAnswers) {
  Json j = disk::fileType("a.json");
  EXPECT_EQ(encodeJSON(j), "\"Code \\u0026 apps\"");
  EXPECT_EQ(Json::parse(encodeJSON(j)), "Code & apps");
}

}  // namespace
