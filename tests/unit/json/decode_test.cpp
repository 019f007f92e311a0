/*
 * Reads members of parsed objects into variables that already hold a value, and checks both the
 * result and what the variable holds afterwards. A missing or null member counts as success and
 * leaves the variable alone; a wrong type fails and leaves it alone too. Callers can therefore set
 * a default first and treat false as a bad request body.
 */
#include <gtest/gtest.h>

#include <string>

#include "json/json.h"

namespace json {
namespace {

TEST(Members, MatchExactFirstThenIgnoringCase) {
  const Json body = Json::parse(R"({"oldTempOnly":true,"x":1,"Name":"title","NAME":"upper","name":"exact"})");
  bool flag = false;
  EXPECT_TRUE(memberBool(body, "oldTempOnly", flag));
  EXPECT_TRUE(flag);
  std::string text;
  EXPECT_TRUE(memberString(body, "name", text));
  EXPECT_EQ(text, "exact");
  EXPECT_TRUE(memberString(body, "nAmE", text));
  // "NAME" comes before "Name" because A (0x41) is less than a (0x61), although "Name" stands
  // first in the text.
  EXPECT_EQ(text, "upper");  // the first match in byte order when none is exact
  EXPECT_EQ(member(body, "missing"), nullptr);

  const Json folded = Json::parse(R"({"OLDTEMPONLY":true,"Path":"C:\\x"})");
  flag = false;
  EXPECT_TRUE(memberBool(folded, "oldTempOnly", flag));
  EXPECT_TRUE(flag);
  EXPECT_TRUE(memberString(folded, "path", text));
  EXPECT_EQ(text, "C:\\x");

  // An array has no members, so the lookup finds nothing instead of failing.
  EXPECT_EQ(member(Json::array({1}), "a"), nullptr);
}

TEST(Members, NullIsAbsentAndAWrongTypeFails) {
  const Json body = Json::parse(R"({"n":null,"b":"yes","s":5,"i":"5","f":5.0,"e":1e2,"neg":-7,
                                   "max":9223372036854775807,"over":9223372036854775808,
                                   "min":-9223372036854775808,"t":true})");
  bool flag = true;
  EXPECT_TRUE(memberBool(body, "n", flag));
  EXPECT_TRUE(flag);
  EXPECT_TRUE(memberBool(body, "absent", flag));
  EXPECT_FALSE(memberBool(body, "b", flag));
  EXPECT_TRUE(flag);
  EXPECT_FALSE(memberBool(body, "neg", flag));

  std::string text = "kept";
  EXPECT_FALSE(memberString(body, "s", text));
  EXPECT_FALSE(memberString(body, "t", text));
  EXPECT_TRUE(memberString(body, "n", text));
  EXPECT_EQ(text, "kept");

  // 42 is the value set beforehand, so it shows that nothing was written. "over" is one more than
  // INT64_MAX and must not wrap; 5.0 and 1e2 are whole numbers but written as floating point,
  // which is refused.
  const struct {
    const char* key;
    bool ok;
    std::int64_t value;
  } ints[] = {
      {"neg", true, -7},   {"max", true, INT64_MAX}, {"min", true, INT64_MIN}, {"n", true, 42},
      {"absent", true, 42}, {"over", false, 42},     {"f", false, 42},         {"e", false, 42},
      {"i", false, 42},     {"t", false, 42},
  };
  for (const auto& c : ints) {
    std::int64_t v = 42;
    EXPECT_EQ(memberInt(body, c.key, v), c.ok) << c.key;
    EXPECT_EQ(v, c.value) << c.key;
  }
}

}  // namespace
}  // namespace json
