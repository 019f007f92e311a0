/*
 * Request bodies are given to readJSON, and the tests check which it accepts and what it stores. A
 * body must begin with an object or null, stay within the size and nesting limits, and not be
 * marked as cut; what follows the first value is ignored.
 */
#include <gtest/gtest.h>

#include <string>

#include "service/json_io.h"
#include "call.h"

using service::test::request;

namespace service {
namespace {

constexpr std::size_t mib = 1 << 20;

// A JSON object padded with leading spaces to exactly `size` bytes.
std::string padded(std::size_t size) {
  // This text is 20 bytes long; a smaller size would make the unsigned subtraction below wrap
  // round.
  const std::string value = "{\"oldTempOnly\":true}";
  return std::string(size - value.size(), ' ') + value;
}

TEST(ReadJSON, AcceptsOnlyADecodableObjectWithinOneMebibyte) {
  // The outer object counts as a level: with 63 arrays inside it the depth is 64 and passes, with
  // 64 it is 65 and fails.
  const struct {
    std::string body;
    bool ok;
  } table[] = {
      {"", false},
      {" \n", false},
      {"not json", false},
      {"{\"a\":", false},
      {"[1,2]", false},
      {"\"text\"", false},
      {"5", false},
      {"{}", true},
      {"null", true},
      {"{\"a\":1} and then anything", true},
      {"{\"a\":1}{\"b\":", true},
      {padded(mib), true},
      {padded(mib + 1), false},
      {std::string(64, '[') + std::string(64, ']'), false},  // an array, but deep enough
      {"{\"a\":" + std::string(63, '[') + std::string(63, ']') + "}", true},
      {"{\"a\":" + std::string(64, '[') + std::string(64, ']') + "}", false},
      {std::string(mib, '['), false},
      {"{\"a\":\"" + std::string(100, '[') + "\"}", true},  // brackets in a string do not nest
      {"{\"a\":\"\\\"" + std::string(100, '{') + "\"}", true},
      {"{} " + std::string(100, '['), true},  // after the first value: not read
  };
  for (const auto& c : table) {
    SCOPED_TRACE(c.body.substr(0, 40));
    Json out = Json{{"stale", 1}};
    EXPECT_EQ(readJSON(request("POST", "/", c.body), out), c.ok);
    if (c.ok) {
      EXPECT_TRUE(out.is_object());
    }
  }
  Request cut = request("POST", "/", "{}");
  // "{}" alone would be accepted, so the refusal comes from the flag.
  cut.bodyTooLarge = true;
  Json out;
  EXPECT_FALSE(readJSON(cut, out));
}

TEST(ReadJSON, DecodesOnlyTheFirstValue) {
  Json out;
  ASSERT_TRUE(readJSON(request("POST", "/", "{\"a\":1} {\"a\":2}"), out));
  EXPECT_EQ(out, (Json{{"a", 1}}));
  // null replaces the value left by the previous read with an empty object.
  ASSERT_TRUE(readJSON(request("POST", "/", "null"), out));
  EXPECT_EQ(out, Json::object());
}

}  // namespace
}  // namespace service
