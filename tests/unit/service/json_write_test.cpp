/*
 * Success and failure answers are written into a bare Response, then status, exact body and
 * headers are compared.
 */
#include <gtest/gtest.h>

#include <string>

#include "service/json_io.h"

namespace service {
namespace {

TEST(WriteJSON, SuccessIsNoStoreJSONWithOneLineEnd) {
  Response r;
  writeJSON(r, Json{{"b", 1}, {"a", nullptr}});
  EXPECT_EQ(r.status, 200);
  // Keys keep the order they were given in, so "b" stays ahead of "a".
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
