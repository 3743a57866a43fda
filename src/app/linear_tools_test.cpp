/*
 * Tests linearListTeams against a fake GraphQL server and a test Secret Service: each test stores
 * or omits the key, sets the answer, calls the tool once and checks the text and the requests the
 * server saw.
 */
#include "app/linear_tools.h"

#include <gtest/gtest.h>

#include "linear/client.h"
#include "support/fake_linear.h"
#include "support/scoped_env.h"
#include "support/secret_service.h"

namespace zindlebot::app {
namespace {

using testing::FakeLinear;

constexpr char kKey[] = "lin_api_TOOLKEY";

class LinearListTeamsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test needs the test Secret Service running, since both storing the key and the tool's
    // lookup of it go through it.
    Status started = secrets_.start();
    ASSERT_TRUE(started) << started.error().text();
  }

  // Serves `body` (with `status`) as the answer to every GraphQL call.
  void serve(std::string body, int status = 200, std::string reason = "OK") {
    FakeLinear::Response response;
    response.status = status;
    response.reason = std::move(reason);
    response.body = std::move(body);
    ASSERT_TRUE(server_.start({{"/graphql", response}}));
    // Points ZINDLEBOT_LINEAR_API_URL at the fake server until the fixture is destroyed.
    endpoint_.emplace("ZINDLEBOT_LINEAR_API_URL", server_.url());
  }

  testing::SecretService secrets_;
  FakeLinear server_;
  std::optional<testing::ScopedEnv> endpoint_;
};

TEST_F(LinearListTeamsTest, TwoTeamsGiveAHeadingAndOneLineEachWithoutFinalLineFeed) {
  ASSERT_TRUE(linear::SaveAPIKey(kKey));
  // ZED comes before ABC in the answer and the expected text keeps that order, so the teams are
  // not sorted.
  serve(R"({"data":{"teams":{"nodes":[{"id":"2","key":"ZED","name":"Zed team"},)"
        R"({"id":"1","key":"ABC","name":"Abc team"}]}}})");
  Result<std::string> text = linearListTeams();
  ASSERT_TRUE(text) << text.error().text();
  EXPECT_EQ(*text, "Linear Teams:\n- ZED: Zed team\n- ABC: Abc team");
  ASSERT_EQ(server_.requests().size(), 1u);
  // The stored key is sent as the bare Authorization value, with no scheme in front of it.
  EXPECT_EQ(server_.requests()[0].header("Authorization"), kKey);
}

TEST_F(LinearListTeamsTest, NoTeamsIsASuccessfulAnswer) {
  ASSERT_TRUE(linear::SaveAPIKey(kKey));
  serve(R"({"data":{"teams":{"nodes":[]}}})");
  Result<std::string> text = linearListTeams();
  ASSERT_TRUE(text) << text.error().text();
  EXPECT_EQ(*text, "No Linear teams found.");
}

TEST_F(LinearListTeamsTest, WithoutAStoredKeyNothingIsSent) {
  serve(R"({"data":{"teams":{"nodes":[]}}})");
  Result<std::string> text = linearListTeams();
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().text(),
            "Linear API key is not stored; run zindlebot-mcp linear-store-api-key");
  // The key lookup fails first, so no request reaches the server.
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(LinearListTeamsTest, LinearErrorsArePassedOnUnchanged) {
  ASSERT_TRUE(linear::SaveAPIKey(kKey));
  serve(R"({"errors":[{"message":"Authentication required"}]})", 401, "Unauthorized");
  Result<std::string> text = linearListTeams();
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().text(), "Linear returned HTTP 401 Unauthorized");
}

}  // namespace
}  // namespace zindlebot::app
