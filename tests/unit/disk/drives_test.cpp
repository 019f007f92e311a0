// The drive list and its JSON.
#include <gtest/gtest.h>

#include "disk/disk.h"

namespace {

using json::encodeJSON;

TEST(Drives, JSONKeepsTheRecordOrderAndAnEmptyListIsNull) {
  disk::Drive d{"D:\\", "Data <&>", 1000, 250, true};
  // The text is compared whole, so key order counts, as do the escapes for <, & and > inside the
  // label.
  EXPECT_EQ(json::encodeJSON(json::Json(d)),
            R"({"root":"D:\\","label":"Data \u003c\u0026\u003e","total":1000,"free":250,"removable":true})");
  EXPECT_EQ(json::encodeJSON(json::nullIfEmpty(std::vector<disk::Drive>{})), "null");
  EXPECT_EQ(json::nullIfEmpty(std::vector<disk::Drive>{d, d}).size(), 2u);
}

TEST(Drives, TheSystemDriveIsListedInLetterOrder) {
  auto drives = disk::diskList();
  ASSERT_FALSE(drives.empty());
  bool sawC = false;
  for (size_t i = 0; i < drives.size(); ++i) {
    const auto& d = drives[i];
    // Asserted rather than expected, because the next line indexes the first character and takes a
    // substring.
    ASSERT_EQ(d.Root.size(), 3u);
    EXPECT_TRUE(d.Root[0] >= 'A' && d.Root[0] <= 'Z' && d.Root.substr(1) == ":\\") << d.Root;
    if (i > 0) {
      // Strictly less: a letter listed twice fails here just like one out of order.
      EXPECT_LT(drives[i - 1].Root, d.Root);
    }
    EXPECT_GT(d.Total, 0u) << d.Root;
    EXPECT_LE(d.Free, d.Total) << d.Root;
    sawC = sawC || d.Root == "C:\\";
  }
  EXPECT_TRUE(sawC);
}

}  // namespace
