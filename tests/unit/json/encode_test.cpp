#include <gtest/gtest.h>

#include <string>

#include "json/json.h"

namespace json {
namespace {

TEST(EncodeJSON, EscapesForHtmlAndScripts) {
  const struct {
    // A std::string with its length keeps the zero byte, where a plain C string would end.
    std::string in;
    std::string out;
  } table[] = {
      {"<script>&amp;", "\"\\u003cscript\\u003e\\u0026amp;\""},
      {"line\xE2\x80\xA8para\xE2\x80\xA9", "\"line\\u2028para\\u2029\""},
      {"\xE2\x80\xA0 dagger stays", "\"\xE2\x80\xA0 dagger stays\""},
      {"caf\xC3\xA9 \xE2\x82\xAC", "\"caf\xC3\xA9 \xE2\x82\xAC\""},
      {"quote\" back\\ tab\t nl\n", "\"quote\\\" back\\\\ tab\\t nl\\n\""},
      {std::string("nul\0", 4), "\"nul\\u0000\""},
      {"bad \xFF byte", "\"bad \xEF\xBF\xBD byte\""},
  };
  // The dagger is E2 80 A0 and shares two bytes with the line separator E2 80 A8, so the third
  // must decide. FF is never valid UTF-8 and becomes EF BF BD, the replacement character.
  for (const auto& c : table) {
    EXPECT_EQ(encodeJSON(Json(c.in)), c.out);
    EXPECT_EQ(encodeJSON(Json(c.in)), c.out);
  }
  // Keys are texts too.
  EXPECT_EQ(encodeJSON(Json{{"a<b", 1}}), "{\"a\\u003cb\":1}");
}

// Handlers put their keys in ascending byte order themselves; the encoder never reorders.
TEST(EncodeJSON, MembersKeepTheOrderTheyWereBuiltIn) {
  Json made;
  made["running"] = false;
  made["bytes"] = 1;
  made["Zeta"] = 2;
  made["\xC3\xA9"] = 3;
  made["error"] = "";
  // Sorted by bytes, "Zeta" would come first and "error" before "running".
  EXPECT_EQ(encodeJSON(made), "{\"running\":false,\"bytes\":1,\"Zeta\":2,\"\xC3\xA9\":3,\"error\":\"\"}");

  Json record;
  record["totalFreed"] = 1;
  record["cleans"] = 2;
  record["lastScan"] = -3;
  EXPECT_EQ(encodeJSON(record), "{\"totalFreed\":1,\"cleans\":2,\"lastScan\":-3}");
  EXPECT_EQ(encodeJSON(Json{{"big", INT64_MAX}, {"small", INT64_MIN}}),
            "{\"big\":9223372036854775807,\"small\":-9223372036854775808}");
}

struct Record {
  int Count = 0;
  std::string Name;
};
// Found through its argument's namespace, so it must stay beside Record. A list of pairs that
// begin with texts becomes an object.
void to_json(Json& j, const Record& r) { j = {{"count", r.Count}, {"name", r.Name}}; }

// The answers' lists: an empty one is null, any other an array of its records.
TEST(EncodeJSON, NullIfEmptyAndRecordsThroughTheirToJson) {
  EXPECT_EQ(encodeJSON(nullIfEmpty(std::vector<Record>{})), "null");
  EXPECT_EQ(encodeJSON(nullIfEmpty(std::vector<Record>{{2, "b"}, {1, "<a>"}})),
            "[{\"count\":2,\"name\":\"b\"},{\"count\":1,\"name\":\"\\u003ca\\u003e\"}]");
}

}  // namespace
}  // namespace json
