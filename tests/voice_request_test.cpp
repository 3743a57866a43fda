// The road of one voice request: an independent WebSocket server stands in for the XiaoZhi
// endpoint and asks, through `zindlebot-mcp bridge` and the server it starts, for Linear
// ticket LUMA-12 to be started, on a desktop with real git, tmux and the fake Codex.
#include <signal.h>

#include <filesystem>
#include <thread>

#include "gtest/gtest.h"
#include "support/mcp_messages.h"
#include "support/program.h"
#include "support/secret_service.h"
#include "support/ticket_workspace.h"
#include "support/ws_endpoint.h"

namespace zindlebot::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kToken = "V01ce-t0ken-77";
const std::string kSession = "lumacot-LUMA-12";

/// `zindlebot-mcp bridge` connected to `endpoint`, its log collected.
class Bridge {
 public:
  Bridge(const WsEndpoint& endpoint, bool allowMutations, const EnvChanges& env) {
    std::vector<std::string> argv = {programPath(), "bridge", "--ws",
                                     endpoint.url("/mcp?token=" + kToken)};
    if (allowMutations) argv.push_back("--allow-dev-mutations");
    session_ = std::make_unique<Session>(argv, env);
  }

  /// Waits until the log holds `text`.
  bool waitForLog(const std::string& text) {
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (log_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "no \"" << text << "\" in the bridge log:\n" << log_;
        return false;
      }
      std::this_thread::sleep_for(10ms);
      log_ += session_->errorOutput();
    }
    return true;
  }

  /// Stops the bridge as the desktop does; its exit status.
  int stop() {
    kill(session_->pid(), SIGTERM);
    return session_->wait();
  }

  std::string log() { return log_ += session_->errorOutput(); }

 private:
  std::unique_ptr<Session> session_;
  std::string log_;
};

std::vector<std::string> toolNames(const json::Value& answer) {
  std::vector<std::string> names;
  const json::Value* result = answer.find("result");
  const json::Value* tools = result != nullptr ? result->find("tools") : nullptr;
  for (const json::Value& tool :
       tools != nullptr && tools->array() ? *tools->array() : json::Array{}) {
    names.push_back(memberText(tool, "name"));
  }
  return names;
}

class VoiceRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Status started = secrets_.start();
    ASSERT_TRUE(started.has_value()) << started.error().text();
    ws_ = std::make_unique<TicketWorkspace>(secrets_);
    Status stored = ws_->storeLinearKey("lin_api_VOICE");
    ASSERT_TRUE(stored.has_value()) << stored.error().text();
    Status linear = ws_->startLinear(linearAnswer(
        {"LUMA-12", 12, "Fix login", "dev/luma-12-fix-login", "Users cannot log in."}));
    ASSERT_TRUE(linear.has_value()) << linear.error().text();
    repo_ = ws_->makeRepo("lumacot");
    worktree_ = repo_ + "/dev-luma-12-fix-login";
  }

  /// Asks through `endpoint` and returns the raw message that comes back.
  std::string ask(WsEndpoint& endpoint, const std::string& request) {
    endpoint.sendText(request);
    return memberText(endpoint.expect("message", 60s), "data");
  }

  /// What reaches the endpoint must not show where the user's files are.
  void expectRedacted(const std::string& raw) {
    EXPECT_EQ(raw.find(ws_->home()), std::string::npos) << raw;
    EXPECT_EQ(raw.find("/Dev/"), std::string::npos) << raw;
  }

  SecretService secrets_;
  std::unique_ptr<TicketWorkspace> ws_;
  std::string repo_;
  std::string worktree_;
};

TEST_F(VoiceRequestTest, WithoutMutationsTheStartIsOnlyPlanned) {
  WsEndpoint endpoint;
  Bridge bridge(endpoint, false, ws_->env());
  endpoint.expect("connected");
  ASSERT_TRUE(bridge.waitForLog("allow_dev_mutations=false"));
  const std::string before = ws_->tree();

  json::Value listed = parseAnswer(ask(endpoint, requestLine(1, "tools/list")));
  EXPECT_EQ(toolNames(listed),
            (std::vector<std::string>{"zindlebot_ping", "dev_linear_start_ticket",
                                      "dev_linear_list_teams", "dev_project_resolve"}));

  // The assistant asks for everything; the bridge lets only a plan through.
  const json::Value id = json::Value::numberText("7.50");
  const std::string raw = ask(endpoint, toolCallLine(id, "dev_linear_start_ticket",
                                                     {{"team", "LUMA"},
                                                      {"number", 12},
                                                      {"dry_run", false},
                                                      {"start_implementation", true},
                                                      {"implementation_prompt", "Do it now."}}));
  json::Value answer = parseAnswer(raw);
  EXPECT_EQ(memberJSON(answer, "id"), "7.50");
  // A path swallows the full stop after it: redaction takes it for part of the path.
  EXPECT_EQ(answerText(answer),
            "Prepared LUMA-12 with Linear data. Title: Fix login. Repo info: Repo branch: main. "
            "Worktree layout: nested. No existing linked worktrees found; new ticket worktrees "
            "will be created under [local path] Worktree: [local path] tmux session: "
            "lumacot-LUMA-12. Dry run only; implementation prompt was not sent. Attach with: "
            "tmux attach -t 'lumacot-LUMA-12'")
      << raw;
  expectRedacted(raw);

  // Linear was read; nothing was created: no file, branch, worktree or tmux session.
  std::vector<FakeLinear::Request> requests = ws_->linear().requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].body.find(R"("variables":{"id":"LUMA-12"})"), std::string::npos)
      << requests[0].body;
  EXPECT_EQ(ws_->tree(), before);
  EXPECT_NE(ws_->tmux({"has-session", "-t", kSession}).status, 0);

  // Finishing is not offered without mutations.
  answer = parseAnswer(
      ask(endpoint, toolCallLine(8, "dev_linear_finish_ticket", {{"issue_key", "LUMA-12"}})));
  EXPECT_EQ(answerError(answer),
            "Tool is not allowed through the XiaoZhi bridge: dev_linear_finish_ticket");

  EXPECT_EQ(bridge.stop(), 0);
  EXPECT_EQ(bridge.log().find(kToken), std::string::npos);
}

TEST_F(VoiceRequestTest, WithMutationsTheTicketIsPreparedPromptedAndFinished) {
  WsEndpoint endpoint;
  Bridge bridge(endpoint, true, ws_->env());
  endpoint.expect("connected");
  ASSERT_TRUE(bridge.waitForLog("allow_dev_mutations=true"));

  json::Value listed = parseAnswer(ask(endpoint, requestLine("tools", "tools/list")));
  EXPECT_EQ(toolNames(listed).back(), "dev_linear_finish_ticket");
  EXPECT_EQ(toolNames(listed).size(), 5u);

  const std::string raw = ask(endpoint, toolCallLine("voice-12", "dev_linear_start_ticket",
                                                     {{"team", "LUMA"}, {"number", 12}}));
  json::Value answer = parseAnswer(raw);
  EXPECT_EQ(memberJSON(answer, "id"), R"("voice-12")");
  EXPECT_TRUE(
      answerText(answer).starts_with("Prepared LUMA-12 with Linear data. Title: Fix login."))
      << raw;
  EXPECT_NE(answerText(answer).find(
                " tmux session: lumacot-LUMA-12. Implementation prompt was queued for Codex. "
                "Attach with: tmux attach -t 'lumacot-LUMA-12'"),
            std::string::npos)
      << raw;
  expectRedacted(raw);

  // The worktree on its branch, excluded from the main checkout, the reports and the session.
  EXPECT_EQ(ws_->git(worktree_, {"branch", "--show-current"}), "dev/luma-12-fix-login\n");
  EXPECT_EQ(ws_->git(repo_, {"status", "--porcelain"}), "");
  EXPECT_NE(readText(worktree_ + "/reports/issue.json").find("\"key\": \"LUMA-12\""),
            std::string::npos);
  EXPECT_TRUE(fs::is_directory(worktree_ + "/reports/subagents"));
  EXPECT_EQ(ws_->tmux({"has-session", "-t", kSession}).status, 0);

  // Once Codex takes input, the default prompt is typed and the feed says so.
  ws_->openCodexGate();
  ASSERT_TRUE(waitForText(ws_->recordPath(), "Make the focused code or documentation changes"));
  EXPECT_TRUE(
      readText(ws_->recordPath()).starts_with("Implement the requested ticket in this worktree.\n"))
      << readText(ws_->recordPath());
  const std::string feed = worktree_ + "/reports/CONVO_FEED.log";
  ASSERT_TRUE(waitForText(feed,
                          "] dev_linear_start_ticket: sent implementation prompt for "
                          "LUMA-12 to tmux session lumacot-LUMA-12\n"));

  const std::string done =
      ask(endpoint, toolCallLine(13, "dev_linear_finish_ticket",
                                 {{"issue_key", "LUMA-12"},
                                  {"message", "Login works again."},
                                  {"worktree_path", "~/Dev/lumacot/dev-luma-12-fix-login"}}));
  EXPECT_EQ(answerText(parseAnswer(done)), "Login works again. Log: [local path]") << done;
  expectRedacted(done);
  EXPECT_TRUE(readText(feed).ends_with("] dev_linear_finish_ticket: LUMA-12 Login works again.\n"))
      << readText(feed);

  EXPECT_EQ(bridge.stop(), 0);
  EXPECT_EQ(bridge.log().find(kToken), std::string::npos);
}

}  // namespace
}  // namespace zindlebot::testing
