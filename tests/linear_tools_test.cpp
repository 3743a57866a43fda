// The team listing tool through the MCP server, with the key from a private Secret Service and
// a local stand-in for Linear.
#include "gtest/gtest.h"
#include "support/fake_linear.h"
#include "support/program.h"
#include "support/secret_service.h"

namespace zindlebot::testing {
namespace {

// The key stored through linear-store-api-key, and expected verbatim in the Authorization header
// that the fake server records.
constexpr char kKey[] = "lin_api_MCPKEY42";
// One JSON-RPC tools/call for dev_linear_list_teams with no arguments; every answer must carry id
// 5 back.
constexpr char kCall[] =
    R"({"jsonrpc":"2.0","id":5,"method":"tools/call","params":{"name":"dev_linear_list_teams"}})";

class LinearToolsOverMCP : public ::testing::Test {
 protected:
  // The secret service starts first and its environment is copied into env_. The fake server's URL
  // is then added, so the store command and every serve run reach the same two services.
  void SetUp() override {
    Status started = secrets_.start();
    ASSERT_TRUE(started) << started.error().text();
    FakeLinear::Response teams;
    teams.body = R"({"data":{"teams":{"nodes":[{"id":"1","key":"LUMA","name":"Lumacot"},)"
                 R"({"id":"2","key":"ZB","name":"Zindle <Bot>"}]}}})";
    ASSERT_TRUE(linear_.start({{"/graphql", teams}}));
    env_ = secrets_.environment();
    env_.push_back({"ZINDLEBOT_LINEAR_API_URL", linear_.url()});
  }

  // The server's answer line to one call of the tool.
  std::string callOnce() {
    // Each call uses a fresh server. Closing its input after the answer lets serve end, so wait()
    // can check exit status 0 and stderr can be checked for emptiness.
    Session server({programPath(), "serve"}, env_);
    EXPECT_TRUE(server.writeLine(kCall));
    std::optional<std::string> answer = server.readLine(std::chrono::seconds(30));
    server.closeInput();
    EXPECT_EQ(server.wait(), 0);
    EXPECT_EQ(server.errorOutput(), "");
    return answer.value_or("<no answer>");
  }

  SecretService secrets_;
  FakeLinear linear_;
  EnvChanges env_;
};

TEST_F(LinearToolsOverMCP, ListsTheTeamsWithTheStoredKey) {
  ProgramRun stored = runProgram({"linear-store-api-key", "--key", kKey}, {}, env_);
  ASSERT_EQ(stored.status, 0) << stored.err;
  EXPECT_EQ(callOnce(),
            R"({"jsonrpc":"2.0","id":5,"result":{"content":[{"text":"Linear Teams:\n- LUMA: )"
            R"(Lumacot\n- ZB: Zindle \u003cBot\u003e","type":"text"}]}})");
  ASSERT_EQ(linear_.requests().size(), 1u);
  EXPECT_EQ(linear_.requests()[0].header("Authorization"), kKey);
}

TEST_F(LinearToolsOverMCP, WithoutAStoredKeyTheToolFails) {
  EXPECT_EQ(callOnce(),
            R"({"jsonrpc":"2.0","id":5,"error":{"code":-32603,"message":"Linear API key is not )"
            R"(stored; run zindlebot-mcp linear-store-api-key"}})");
  // Without a stored key, the tool fails with JSON-RPC code -32603 and never sends a request to
  // the server.
  EXPECT_TRUE(linear_.requests().empty());
}

}  // namespace
}  // namespace zindlebot::testing
