/*
 * Table tests for the bridge policy: which tool names are visible with and without the mutation
 * switch and in what order, which project values count as paths, and how a bridge error is encoded
 * with or without a request id.
 */
#include "app/bridge/policy.h"

#include <gtest/gtest.h>

namespace zindlebot::bridge {
namespace {

// Each name is checked against a policy built with the switch off and one built with it on.
// Matching is exact, so a change of case or a trailing space hides the tool, and only the
// finish-ticket tool depends on the switch.
TEST(ToolVisible, ByExactNameAndMutationSwitch) {
  struct Case {
    std::string name;
    bool withoutMutations;
    bool withMutations;
  };
  const Case cases[] = {
      {"zindlebot_ping", true, true},
      {"dev_linear_list_teams", true, true},
      {"dev_project_resolve", true, true},
      {"dev_linear_start_ticket", true, true},
      {"dev_linear_finish_ticket", false, true},
      {"web_search", false, false},
      {"Zindlebot_ping", false, false},
      {"zindlebot_ping ", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(newBridgePolicy(false).toolVisible(c.name), c.withoutMutations) << c.name;
    EXPECT_EQ(newBridgePolicy(true).toolVisible(c.name), c.withMutations) << c.name;
  }
}

TEST(VisibleToolNames, FinishComesLastWhenAllowed) {
  using Names = std::vector<std::string>;
  // The list keeps a fixed order, and the finish-ticket tool is appended at the end only when
  // mutations are allowed.
  EXPECT_EQ(newBridgePolicy(false).visibleToolNames(),
            (Names{"zindlebot_ping", "dev_linear_list_teams", "dev_project_resolve",
                   "dev_linear_start_ticket"}));
  EXPECT_EQ(newBridgePolicy(true).visibleToolNames(),
            (Names{"zindlebot_ping", "dev_linear_list_teams", "dev_project_resolve",
                   "dev_linear_start_ticket", "dev_linear_finish_ticket"}));
}

// Only a string can count. It is path-like when it holds a slash or backslash anywhere, or a tilde
// as its first character after leading white space, Unicode spaces included. Arrays and objects
// holding paths do not count.
TEST(BridgeProjectValueIsPath, StringsWithSlashesOrLeadingTilde) {
  struct Case {
    json::Value value;
    bool pathLike;
  };
  const Case cases[] = {
      {json::Value("lumacot"), false},
      {json::Value("~/Dev/lumacot"), true},
      {json::Value("a/b"), true},
      {json::Value("a\\b"), true},
      {json::Value("  ~lumacot"), true},
      {json::Value("\u00a0\u3000~x"), true},
      {json::Value("luma~cot"), false},
      {json::Value("/"), true},
      {json::Value(""), false},
      {json::Value(5), false},
      {json::Value(true), false},
      {json::Value(), false},
      {json::Value(json::Array{json::Value("/etc")}), false},
      {json::Value(json::Object{{"p", json::Value("/etc")}}), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(bridgeProjectValueIsPath(c.value), c.pathLike) << json::write(c.value);
  }
}

TEST(BridgeProjectQueryIsPath, LooksOnlyAtQuery) {
  EXPECT_TRUE(bridgeProjectQueryIsPath({{"query", json::Value("~/Dev/x")}}));
  EXPECT_FALSE(bridgeProjectQueryIsPath({{"query", json::Value("x")}}));
  EXPECT_FALSE(bridgeProjectQueryIsPath({{"repo", json::Value("/etc")}}));
  EXPECT_FALSE(bridgeProjectQueryIsPath({}));
}

// An absent id leaves the "id" member out while id 0 is written, so whether an id was given
// decides, not its value.
TEST(BridgeError, CarriesTheIdOnlyWhenGiven) {
  EXPECT_EQ(encodeResponse(bridgeError(std::nullopt, -32700, "Invalid JSON frame")),
            R"({"jsonrpc":"2.0","error":{"code":-32700,"message":"Invalid JSON frame"}})");
  EXPECT_EQ(encodeResponse(bridgeError(json::Value(0), -32602, "x")),
            R"({"jsonrpc":"2.0","id":0,"error":{"code":-32602,"message":"x"}})");
}

}  // namespace
}  // namespace zindlebot::bridge
