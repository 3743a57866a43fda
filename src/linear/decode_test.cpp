/*
 * Tests the three decoders on JSON text parsed with numbers kept as exact text. The tests cover
 * missing and null members, the bounds of 64-bit numbers, members of the wrong type, the order of
 * team nodes and the reading of an error envelope.
 */
#include "linear/decode.h"

#include <gtest/gtest.h>

namespace zindlebot::linear {
namespace {

// If the text does not parse, the failure is recorded and a default-constructed Value is returned,
// so the test goes on.
json::Value parse(std::string_view text) {
  Result<json::Value> v = json::parseExact(text, json::NumberMode::ExactText);
  EXPECT_TRUE(v) << text;
  return v.value_or(json::Value());
}

TEST(DecodeIssue, MissingAndNullMembersLeaveFieldsEmpty) {
  Result<Issue> issue =
      decodeIssueData(parse(R"({"issue":{"id":"x","title":null,"team":null,"extra":[1]}})"));
  ASSERT_TRUE(issue) << issue.error().text();
  EXPECT_EQ(issue->ID, "x");
  EXPECT_EQ(issue->Title, "");
  EXPECT_EQ(issue->Number, 0);
  EXPECT_EQ(issue->Team.Key, "");
}

TEST(DecodeIssue, NumbersMustBeWholeAndFit64Bits) {
  struct Case {
    std::string number;
    std::optional<int64_t> expected;
  };
  // Both int64 bounds are accepted. "12.0" is rejected though whole, since parsing stops at '.',
  // and one past INT64_MAX overflows.
  for (const Case& c : std::vector<Case>{{"0", 0},
                                         {"-7", -7},
                                         {"9223372036854775807", INT64_MAX},
                                         {"-9223372036854775808", INT64_MIN},
                                         {"12.5", std::nullopt},
                                         {"12.0", std::nullopt},
                                         {"1e3", std::nullopt},
                                         {"9223372036854775808", std::nullopt},
                                         {"\"12\"", std::nullopt}}) {
    SCOPED_TRACE(c.number);
    Result<Issue> issue =
        decodeIssueData(parse(R"({"issue":{"id":"x","number":)" + c.number + "}}"));
    if (c.expected) {
      ASSERT_TRUE(issue) << issue.error().text();
      EXPECT_EQ(issue->Number, *c.expected);
    } else {
      ASSERT_FALSE(issue);
    }
  }
}

TEST(DecodeIssue, MembersOfTheWrongTypeAreErrors) {
  // Each case fails at a different level: root list, issue string, team list, numeric team key,
  // boolean url.
  for (std::string_view data : {R"([])", R"({"issue":"LUMA-1"})", R"({"issue":{"team":[]}})",
                                R"({"issue":{"team":{"key":1}}})", R"({"issue":{"url":true}})"}) {
    SCOPED_TRACE(data);
    EXPECT_FALSE(decodeIssueData(parse(data)));
  }
}

TEST(DecodeTeams, NodesInOrderAndEmptyShapes) {
  Result<std::vector<Team>> teams = decodeTeamsData(
      parse(R"({"teams":{"nodes":[{"id":"1","key":"A","name":"Alpha"},null,{"key":"B"}]}})"));
  ASSERT_TRUE(teams) << teams.error().text();
  ASSERT_EQ(teams->size(), 3u);
  EXPECT_EQ((*teams)[0].Name, "Alpha");
  EXPECT_EQ((*teams)[1].Key, "");
  EXPECT_EQ((*teams)[2].Key, "B");

  // No teams member, a null one and an empty nodes list each give an empty list.
  for (std::string_view empty : {R"({})", R"({"teams":null})", R"({"teams":{"nodes":[]}})"}) {
    Result<std::vector<Team>> none = decodeTeamsData(parse(empty));
    ASSERT_TRUE(none) << empty;
    EXPECT_TRUE(none->empty());
  }
  EXPECT_FALSE(decodeTeamsData(parse(R"({"teams":{"nodes":{}}})")));
  EXPECT_FALSE(decodeTeamsData(parse(R"({"teams":[]})")));
}

TEST(DecodeEnvelope, ReadsDataAndErrorMessages) {
  Result<Envelope> e = decodeEnvelope(
      parse(R"({"data":{"a":1},"errors":[{"message":"m1","path":["x"]},{}],"other":1})"));
  ASSERT_TRUE(e) << e.error().text();
  ASSERT_TRUE(e->data);
  EXPECT_TRUE(e->data->find("a"));
  EXPECT_EQ(e->errorMessages, (std::vector<std::string>{"m1", ""}));

  Result<Envelope> null = decodeEnvelope(parse("null"));
  ASSERT_TRUE(null);
  EXPECT_FALSE(null->data);
  EXPECT_FALSE(decodeEnvelope(parse("[1]")));
  // A numeric message is a type error, not an empty string.
  EXPECT_FALSE(decodeEnvelope(parse(R"({"errors":[{"message":3}]})")));
}

}  // namespace
}  // namespace zindlebot::linear
