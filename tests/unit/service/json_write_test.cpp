#include <gtest/gtest.h>

#include <string>

#include "service/json_io.h"

namespace service {
namespace {

TEST(EncodeJSON, EscapesForHtmlAndScripts) {
  const struct {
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
  EXPECT_EQ(encodeJSON(made), "{\"running\":false,\"bytes\":1,\"Zeta\":2,\"\xC3\xA9\":3,\"error\":\"\"}");

  Json record;
  record["totalFreed"] = 1;
  record["cleans"] = 2;
  record["lastScan"] = -3;
  EXPECT_EQ(encodeJSON(record), "{\"totalFreed\":1,\"cleans\":2,\"lastScan\":-3}");
  EXPECT_EQ(encodeJSON(Json{{"big", INT64_MAX}, {"small", INT64_MIN}}),
            "{\"big\":9223372036854775807,\"small\":-9223372036854775808}");
}

TEST(WriteJSON, SuccessIsNoStoreJSONWithOneLineEnd) {
  Response r;
  writeJSON(r, Json{{"b", 1}, {"a", nullptr}});
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, "{\"b\":1,\"a\":null}\n");
  EXPECT_EQ(r.header("Content-Type"), "application/json");
  EXPECT_EQ(r.header("Cache-Control"), "no-store");

  Response ok;
  writeOk(ok);
  EXPECT_EQ(ok.body, "{\"ok\":true}\n");
  EXPECT_EQ(ok.header("Cache-Control"), "no-store");
}

TEST(WriteErr, FailureCarriesTheMessageAndNoCacheControl) {
  Response r;
  writeErr(r, 409, "Vantle is already busy. <&>");
  EXPECT_EQ(r.status, 409);
  EXPECT_EQ(r.body, "{\"error\":\"Vantle is already busy. \\u003c\\u0026\\u003e\"}\n");
  EXPECT_EQ(r.header("Content-Type"), "application/json");
  EXPECT_FALSE(r.hasHeader("Cache-Control"));
  EXPECT_EQ(r.headers.size(), 1u);
}

}  // namespace
}  // namespace service
