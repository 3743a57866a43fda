// The ticket workflow tools through the MCP server: the built program in serve mode, in a
// temporary HOME with real git repositories under ~/Dev, a private tmux server, the fake
// Codex, a local stand-in for Linear and the API key in a private Secret Service.
#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include "gtest/gtest.h"
#include "support/mcp_messages.h"
#include "support/program.h"
#include "support/secret_service.h"
#include "support/ticket_workspace.h"

namespace zindlebot::testing {
namespace {

namespace fs = std::filesystem;

// The key stored in the keyring; the Authorization header that the fake Linear receives must equal
// it exactly.
const std::string kKey = "lin_api_TICKETS";
// The fake Linear returns this issue for every query, whatever key was asked for.
const LinearIssue kIssue{"LUMA-123", 123, "Fix login", "dev/luma-123-fix-login",
                         "Users cannot log in."};
const std::string kSession = "lumacot-LUMA-123";
// The worktree directory is the Linear branch name with its slash replaced by a dash, appended to
// the repository path.
const std::string kWorktreeDir = "/dev-luma-123-fix-login";
const std::string kDryRunNote = "Dry run only; implementation prompt was not sent.";
const std::string kQueuedNote = "Implementation prompt was queued for Codex.";

/// The start tool's reply for kIssue in a repository without linked worktrees.
std::string startReply(const std::string& repo, const std::string& branch,
                       const std::string& note) {
  return "Prepared LUMA-123 with Linear data. Title: Fix login. Repo info: Repo branch: " + branch +
         ". Worktree layout: nested. No existing linked worktrees found; new ticket worktrees "
         "will be created under " +
         repo + ". Worktree: " + repo + kWorktreeDir + ". tmux session: " + kSession + ". " + note +
         " Attach with: tmux attach -t '" + kSession + "'";
}

/// One candidate of a resolution, indented as a member of "candidates".
std::string candidateJSON(const std::string& path, const std::string& name) {
  // Replies are compared byte for byte, so this indentation and key order must match the server's
  // pretty-printed output exactly.
  return "    {\n"
         "      \"name\": \"" +
         name + "\",\n      \"path\": \"" + path +
         "\",\n"
         "      \"current_branch\": \"main\",\n"
         "      \"uses_worktrees\": false,\n"
         "      \"worktree_root\": \"" +
         path +
         "\",\n"
         "      \"worktree_layout\": \"nested\",\n"
         "      \"worktree_info\": \"No existing linked worktrees found; new ticket worktrees "
         "will be created under " +
         path + ".\"\n    }";
}

std::string resolutionJSON(const std::string& query, const std::vector<std::string>& candidates) {
  // Candidates are separated by ",\n" and the last one ends in "\n"; two candidates A and B give
  // "A,\nB\n" before the closing bracket.
  std::string text = "{\n  \"query\": \"" + query + "\",\n  \"candidates\": [\n";
  for (size_t i = 0; i < candidates.size(); ++i) {
    text += candidates[i] + (i + 1 < candidates.size() ? ",\n" : "\n");
  }
  return text + "  ]\n}";
}

/// The "id" variable of a recorded GraphQL request.
std::string requestedIssue(const FakeLinear::Request& request) {
  json::Value body = parseAnswer(request.body);
  const json::Value* variables = body.find("variables");
  // A request without a variables object yields "", which never equals an expected identifier.
  return variables != nullptr ? memberText(*variables, "id") : std::string();
}

class TicketToolsTest : public ::testing::Test {
 protected:
  // The bus and keyring are started once and shared by every test in the suite; each test only
  // builds a new workspace on top of them.
  static void SetUpTestSuite() {
    secrets_ = new SecretService();
    Status started = secrets_->start();
    ASSERT_TRUE(started.has_value()) << started.error().text();
  }
  static void TearDownTestSuite() {
    // Deleting the service stops the keyring and the bus, removes their directory and restores
    // DBUS_SESSION_BUS_ADDRESS.
    delete secrets_;
    secrets_ = nullptr;
  }

  void SetUp() override {
    // Order matters: the key must already be stored and the fake Linear URL must already be in
    // ws_->env() when the server launches, because a process's environment is fixed at start.
    ws_ = std::make_unique<TicketWorkspace>(*secrets_);
    Status stored = ws_->storeLinearKey(kKey);
    ASSERT_TRUE(stored.has_value()) << stored.error().text();
    Status linear = ws_->startLinear(linearAnswer(kIssue));
    ASSERT_TRUE(linear.has_value()) << linear.error().text();
    server_ =
        std::make_unique<Session>(std::vector<std::string>{programPath(), "serve"}, ws_->env());
  }

  void TearDown() override {
    // The server writes nothing to standard error, whatever its tools do.
    EXPECT_EQ(server_->errorOutput(), "");
    // The server goes first, before the workspace's destructor kills tmux and removes the home the
    // server works in.
    server_.reset();
    ws_.reset();
  }

  /// Calls `tool` and returns its answer, which must carry the call's ID.
  json::Value call(const std::string& tool, const json::Object& arguments) {
    // IDs keep rising across all calls in one test, so each answer can be matched to its own
    // request.
    const int id = ++lastId_;
    server_->writeLine(toolCallLine(id, tool, arguments));
    return answerTo(id);
  }

  json::Value answerTo(int id) {
    // A missing line counts as a test failure and returns a null value, so the checks that follow
    // fail instead of crashing.
    std::optional<std::string> line = server_->readLine(std::chrono::seconds(60));
    if (!line) {
      ADD_FAILURE() << "no answer to call " << id;
      return json::Value();
    }
    json::Value answer = parseAnswer(*line);
    // The raw JSON text of "id" is compared with the decimal digits, so an ID echoed back as a
    // string would fail.
    EXPECT_EQ(memberJSON(answer, "id"), std::to_string(id)) << *line;
    return answer;
  }

  /// A ping answered next proves that nothing else was written to standard output before.
  void expectNothingElseWritten() {
    const int id = ++lastId_;
    // Ping has an empty result, so its whole answer is known exactly; any stray line written
    // earlier would be read here instead and fail the comparison.
    server_->writeLine(requestLine(id, "ping"));
    json::Value answer = answerTo(id);
    EXPECT_EQ(json::write(answer),
              R"({"id":)" + std::to_string(id) + R"(,"jsonrpc":"2.0","result":{}})");
  }

  /// The names of the tmux sessions, one per line; "" when there is no tmux server.
  std::string sessions() {
    ProgramRun listed = ws_->tmux({"list-sessions", "-F", "#{session_name}"});
    // A failing list-sessions, as when no tmux server runs, counts as no sessions.
    return listed.status == 0 ? listed.out : "";
  }

  static SecretService* secrets_;
  std::unique_ptr<TicketWorkspace> ws_;
  std::unique_ptr<Session> server_;
  int lastId_ = 0;
};

SecretService* TicketToolsTest::secrets_ = nullptr;

TEST_F(TicketToolsTest, TeamWithoutRepoPreparesTheTicketInTheTeamsRepository) {
  const std::string repo = ws_->makeRepo("lumacot");
  ws_->makeRepo("lumacot-web");  // contains the query, but the exact name wins

  // The team key is given padded and in lower case; the expected reply still names repo lumacot.
  json::Value answer = call("dev_linear_start_ticket",
                            {{"team", " luma "}, {"number", 123}, {"start_implementation", false}});
  EXPECT_EQ(answerText(answer),
            startReply(repo, "main", "Implementation prompt was not requested."))
      << json::write(answer);

  // Linear was asked for LUMA-123, with the stored key.
  std::vector<FakeLinear::Request> requests = ws_->linear().requests();
  // Even with start_implementation false, the issue is fetched: exactly one GraphQL request.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requestedIssue(requests[0]), "LUMA-123");
  EXPECT_EQ(requests[0].header("Authorization"), kKey);

  // The worktree on Linear's branch, its report files, and the tmux session.
  const std::string worktree = repo + kWorktreeDir;
  // git prints the branch name followed by a newline, which git() returns unchanged.
  EXPECT_EQ(ws_->git(worktree, {"branch", "--show-current"}), "dev/luma-123-fix-login\n");
  EXPECT_EQ(readText(worktree + "/reports/issue.json"),
            "{\n"
            "  \"key\": \"LUMA-123\",\n"
            "  \"number\": 123,\n"
            "  \"title\": \"Fix login\",\n"
            "  \"url\": \"https://linear.app/acme/issue/LUMA-123\",\n"
            "  \"branch_name\": \"dev/luma-123-fix-login\",\n"
            "  \"description\": \"Users cannot log in.\"\n"
            "}\n");
  EXPECT_TRUE(fs::is_regular_file(worktree + "/reports/CONVO_FEED.log"));
  // The feed file exists but stays empty, because no prompt was sent.
  EXPECT_EQ(readText(worktree + "/reports/CONVO_FEED.log"), "");
  EXPECT_TRUE(fs::is_directory(worktree + "/reports/subagents"));
  // Exactly one tmux session is open, named for the repo and the issue, although no prompt was
  // requested.
  EXPECT_EQ(sessions(), kSession + "\n");
}

TEST_F(TicketToolsTest, ArgumentForms) {
  const std::string repo = ws_->makeRepo("lumacot");
  const std::string dryRun = startReply(repo, "main", kDryRunNote);
  struct Case {
    std::string name;
    json::Object arguments;
    std::string requested;  ///< the issue asked of Linear; "" when none
    std::string error;      ///< "" for a success with the dry-run reply
  };
  // Worked cases: 12.9 is cut to 12, so Linear is asked for LUMA-12. A non-string repo is ignored
  // and the team picks the repo, giving LUMA-5. Team core with repo lumacot asks for CORE-7.
  const Case cases[] = {
      // The reply names Linear's identifier, not the key that was asked for.
      {"fraction cut off", {{"team", "LUMA"}, {"number", 12.9}, {"dry_run", true}}, "LUMA-12", ""},
      {"number as a string",
       {{"team", "LUMA"}, {"number", "12"}, {"dry_run", true}},
       "",
       "number is required"},
      {"repo given",
       {{"team", "core"}, {"number", 7}, {"repo", " lumacot "}, {"dry_run", true}},
       "CORE-7",
       ""},
      {"repo of the wrong type",
       {{"team", "Luma"}, {"number", 5}, {"repo", 42}, {"dry_run", true}},
       "LUMA-5",
       ""},
      {"no such repo",
       {{"team", "LUMA"}, {"number", 5}, {"repo", "nothing"}},
       "",
       "no git repo under ~/Dev matches \"nothing\""},
      {"neither team nor number", {}, "", "team is required"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fake's request log grows across the cases, so counting before and after isolates each
    // call.
    const size_t before = ws_->linear().requests().size();
    json::Value answer = call("dev_linear_start_ticket", c.arguments);
    if (c.error.empty()) {
      EXPECT_EQ(answerText(answer), dryRun) << json::write(answer);
    } else {
      // -32603 is JSON-RPC's internal error code, which these tool failures carry.
      EXPECT_EQ(answerErrorCode(answer), "-32603");
      EXPECT_EQ(answerError(answer), c.error);
    }
    std::vector<FakeLinear::Request> requests = ws_->linear().requests();
    // Failures found from the arguments alone never reach Linear; the count grows by one only
    // where an issue is expected.
    ASSERT_EQ(requests.size(), before + (c.requested.empty() ? 0 : 1));
    if (!c.requested.empty()) {
      EXPECT_EQ(requestedIssue(requests.back()), c.requested);
    }
  }
}

TEST_F(TicketToolsTest, DryRunTouchesNothing) {
  const std::string repo = ws_->makeRepo("lumacot");
  // The snapshot covers every path and file content under home, so any file the dry run wrote,
  // inside the repo or elsewhere, shows up as a difference.
  const std::string before = ws_->tree();
  json::Value answer = call("dev_linear_start_ticket", {{"team", "LUMA"},
                                                        {"number", 123},
                                                        {"dry_run", true},
                                                        {"start_implementation", true},
                                                        {"implementation_prompt", "Go."}});
  EXPECT_EQ(answerText(answer), startReply(repo, "main", kDryRunNote)) << json::write(answer);
  EXPECT_EQ(ws_->tree(), before);
  EXPECT_EQ(sessions(), "");  // no tmux server was even started
  // The ping also shows that the dry run wrote nothing else to standard output.
  expectNothingElseWritten();
}

TEST_F(TicketToolsTest, FlagsGivenAsStringsAndThePromptTypedAfterTheReply) {
  const std::string repo = ws_->makeRepo("lumacot");
  const std::string worktree = repo + kWorktreeDir;
  const std::string feed = worktree + "/reports/CONVO_FEED.log";
  // A string is no boolean: dry_run counts as false, start_implementation as true.
  json::Value answer =
      call("dev_linear_start_ticket", {{"team", "LUMA"},
                                       {"number", 123},
                                       {"dry_run", "true"},
                                       {"start_implementation", "false"},
                                       {"implementation_prompt", "  Fix the login bug.  "}});
  // The queued note shows start_implementation was read as true, and the existing worktree shows
  // dry_run was read as false.
  EXPECT_EQ(answerText(answer), startReply(repo, "main", kQueuedNote)) << json::write(answer);
  EXPECT_TRUE(fs::is_directory(worktree));

  // Codex is still starting (the fake holds its input line back), so the answer came first.
  EXPECT_FALSE(fs::exists(ws_->recordPath()));
  EXPECT_EQ(readText(feed), "");
  // Only now may the fake read its input; the prompt arrives trimmed of its outer spaces and ends
  // in one newline.
  ws_->openCodexGate();
  ASSERT_TRUE(waitForText(ws_->recordPath(), "Fix the login bug.\n"));
  ASSERT_TRUE(waitForText(feed,
                          "] dev_linear_start_ticket: sent implementation prompt for "
                          "LUMA-123 to tmux session lumacot-LUMA-123\n"));
  // The record holds a single copy, so the prompt was typed once.
  EXPECT_EQ(readText(ws_->recordPath()), "Fix the login bug.\n");
  const std::string line = readText(feed);
  // The only newline is the last character, so the feed holds a single line.
  EXPECT_EQ(line.find('\n'), line.size() - 1) << line;  // one line, written once
  // The line opens with a bracketed time; this check expects its first digit to be 2.
  EXPECT_TRUE(line.starts_with("[2")) << line;
  expectNothingElseWritten();
}

TEST_F(TicketToolsTest, APromptThatCannotBeSentIsRecordedInTheFeedOnly) {
  const std::string repo = ws_->makeRepo("lumacot");
  const std::string feed = repo + kWorktreeDir + "/reports/CONVO_FEED.log";
  json::Value answer = call("dev_linear_start_ticket", {{"team", "LUMA"}, {"number", 123}});
  EXPECT_EQ(answerText(answer), startReply(repo, "main", kQueuedNote)) << json::write(answer);
  // The session goes away while the task waits for Codex.
  ASSERT_EQ(ws_->tmux({"kill-session", "-t", kSession}).status, 0);
  // The failure, naming the tmux capture-pane step, goes to the feed only; the call's answer had
  // already reported success.
  ASSERT_TRUE(waitForText(feed,
                          "] dev_linear_start_ticket: failed to send implementation prompt "
                          "for LUMA-123 to tmux session lumacot-LUMA-123: tmux capture-pane "));
  // The fake never received the prompt.
  EXPECT_FALSE(fs::exists(ws_->recordPath()));
  expectNothingElseWritten();
}

TEST_F(TicketToolsTest, AmbiguousRepositoryNamesTheTeamAndTheCandidates) {
  const std::string api = ws_->makeRepo("lumacot-api");
  const std::string web = ws_->makeRepo("lumacot-web");
  const std::string candidates = resolutionJSON(
      "lumacot", {candidateJSON(api, "lumacot-api"), candidateJSON(web, "lumacot-web")});
  json::Value answer = call("dev_linear_start_ticket", {{"team", "luma"}, {"number", 123}});
  EXPECT_EQ(answerError(answer), "team LUMA maps to an ambiguous repo; candidates: " + candidates);
  // The team is named even when the repository was given.
  answer = call("dev_linear_start_ticket", {{"team", "core"}, {"number", 1}, {"repo", "lumacot"}});
  EXPECT_EQ(answerError(answer), "team CORE maps to an ambiguous repo; candidates: " + candidates);
  // Neither call reached Linear: the ambiguity is found before any request is made.
  EXPECT_TRUE(ws_->linear().requests().empty());
}

TEST_F(TicketToolsTest, DetachedMainCheckoutHasNoBranchInTheReply) {
  const std::string repo = ws_->makeRepo("lumacot");
  // Detaching HEAD leaves no current branch, so the reply's branch part is empty.
  ws_->git(repo, {"checkout", "-q", "--detach"});
  json::Value answer =
      call("dev_linear_start_ticket", {{"team", "LUMA"}, {"number", 123}, {"dry_run", true}});
  EXPECT_EQ(answerText(answer), startReply(repo, "", kDryRunNote)) << json::write(answer);
}

TEST_F(TicketToolsTest, FinishWithAndWithoutAWorktree) {
  // A plain directory inside a repo under ~/Dev stands in for the worktree; the cases expect it to
  // be accepted.
  const std::string worktree = ws_->makeRepo("lumacot") + "/wt";
  fs::create_directories(worktree);
  fs::create_directories(ws_->home() + "/elsewhere");
  const std::string log = worktree + "/reports/CONVO_FEED.log";
  struct Case {
    std::string name;
    json::Object arguments;
    std::string reply;
    std::string line;  ///< appended to the worktree's feed; "" for none
  };
  const Case cases[] = {
      {"existing worktree",
       {{"issue_key", " LUMA-123 "}, {"message", " Merged. "}, {"worktree_path", worktree}},
       "Merged. Log: " + log,
       "] dev_linear_finish_ticket: LUMA-123 Merged.\n"},
      {"home-relative worktree, blank message",
       {{"issue_key", "LUMA-123"}, {"message", "  "}, {"worktree_path", "~/Dev/lumacot/wt"}},
       "Ticket LUMA-123 is done. Log: " + log,
       "] dev_linear_finish_ticket: LUMA-123 Ticket LUMA-123 is done.\n"},
      {"missing worktree",
       {{"issue_key", "LUMA-123"}, {"message", "Merged."}, {"worktree_path", worktree + "/none"}},
       "Merged.",
       ""},
      {"no worktree", {{"issue_key", "LUMA-123"}, {"message", "Merged."}}, "Merged.", ""},
      // A voice assistant cannot have a log written outside ~/Dev.
      {"directory outside ~/Dev",
       {{"issue_key", "LUMA-123"}, {"message", "Merged."}, {"worktree_path", "~/elsewhere"}},
       "Merged.",
       ""},
      {"climbing out of ~/Dev",
       {{"issue_key", "LUMA-123"}, {"message", "Merged."}, {"worktree_path", "~/Dev/../elsewhere"}},
       "Merged.",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The feed grows from case to case, so each case is compared with the text that was there
    // before it.
    const std::string before = readText(log);
    json::Value answer = call("dev_linear_finish_ticket", c.arguments);
    EXPECT_EQ(answerText(answer), c.reply) << json::write(answer);
    const std::string after = readText(log);
    if (c.line.empty()) {
      EXPECT_EQ(after, before);
    } else {
      // The old text must be kept and the expected line appended after a time, for example "[time]
      // dev_linear_finish_ticket: LUMA-123 Merged." built from the trimmed key and message.
      ASSERT_TRUE(after.starts_with(before) && after.ends_with(c.line)) << after;
      EXPECT_EQ(after[before.size()], '[') << after;  // the time comes first
    }
  }
  // Writing the feed also created reports/subagents beside it; nothing was created in the
  // directory outside ~/Dev.
  EXPECT_TRUE(fs::is_directory(worktree + "/reports/subagents"));
  EXPECT_FALSE(fs::exists(ws_->home() + "/elsewhere/reports"));

  json::Value answer = call("dev_linear_finish_ticket", {{"message", "Merged."}});
  // A missing issue_key fails with the internal error code and a fixed message.
  EXPECT_EQ(answerErrorCode(answer), "-32603");
  EXPECT_EQ(answerError(answer), "issue_key is required");
}

TEST_F(TicketToolsTest, ResolveProject) {
  const std::string repo = ws_->makeRepo("lumacot");
  ws_->makeRepo("lumacot-web");
  // The reply echoes the trimmed query "LumaCot" as given, while matching it against lumacot
  // ignores case.
  const std::string lumacot = resolutionJSON("LumaCot", {candidateJSON(repo, "lumacot")});
  struct Case {
    std::string name;
    json::Object arguments;
    std::string reply;
    std::string error;
  };
  const Case cases[] = {
      {"empty query", {{"query", ""}}, "", "project query is required"},
      {"no query", {}, "", "project query is required"},
      {"exact name wins", {{"query", " LumaCot "}}, lumacot, ""},
      {"path",
       {{"query", "~/Dev/lumacot"}},
       resolutionJSON("~/Dev/lumacot", {candidateJSON(repo, "lumacot")}),
       ""},
      {"no match", {{"query", "nothing"}}, "", "no git repo under ~/Dev matches \"nothing\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    json::Value answer = call("dev_project_resolve", c.arguments);
    // Each case checks both the text and the error; one of the two is expected to be empty.
    EXPECT_EQ(answerText(answer), c.reply);
    EXPECT_EQ(answerError(answer), c.error);
  }
}

/// An array nested `depth` levels deep.
json::Value nested(int depth) {
  // Depth 1 gives [] and depth 3 gives [[[]]]: each pass of the loop wraps the value in one more
  // array.
  json::Value value = json::Array{};
  for (int i = 1; i < depth; ++i) {
    json::Array outer;
    outer.push_back(std::move(value));
    value = std::move(outer);
  }
  return value;
}

TEST_F(TicketToolsTest, BadArgumentsGetTheirErrorsOrASoundAnswer) {
  const std::string repo = ws_->makeRepo("lumacot");
  const std::string dryRun = startReply(repo, "main", kDryRunNote);
  // A 60,000-character string, sent in every field and expected back in full wherever a tool
  // repeats its input.
  const std::string big(60000, 'x');
  // Builds start arguments for LUMA-123, with the extra members added or overriding the defaults.
  auto start = [](json::Object extra) {
    json::Object arguments{{"team", "LUMA"}, {"number", 123}};
    for (auto& [key, value] : extra) arguments[key] = std::move(value);
    return arguments;
  };
  struct Case {
    std::string tool;
    json::Object arguments;
    std::string reply;  ///< the answer's text; "" when an error is expected
    std::string error;
  };
  const std::string startTool = "dev_linear_start_ticket";
  const std::string finishTool = "dev_linear_finish_ticket";
  const std::string resolveTool = "dev_project_resolve";
  std::vector<Case> cases;
  // Every non-string, empty or whitespace-only team is refused the same way, including Unicode
  // ideographic and no-break spaces and an array nested 5000 deep.
  for (json::Value team :
       std::vector<json::Value>{nullptr, 12, true, "", " \t\n", "\u3000\u00a0", json::Array{"LUMA"},
                                json::Object{{"key", "LUMA"}}, nested(5000)}) {
    cases.push_back({startTool, {{"team", team}, {"number", 123}}, "", "team is required"});
  }
  // Refused numbers: non-numbers, zero, values that truncate to zero (0.999, -0.0), negatives, and
  // magnitudes beyond the 64-bit signed range, such as 9.3e18, which exceeds 2^63 (about 9.22e18).
  for (json::Value number :
       std::vector<json::Value>{nullptr, "12", "twelve", true, json::Array{12}, json::Object{}, 0,
                                -0.0, 0.999, -12, 1e300, -1e300, 9.3e18}) {
    cases.push_back({startTool, {{"team", "LUMA"}, {"number", number}}, "", "number is required"});
  }
  // Team keys that read as paths would lead the resolution out of ~/Dev.
  cases.push_back(
      {startTool, {{"team", "~/Dev"}, {"number", 1}}, "", "team ~/DEV is not a Linear team key"});
  // The key is upper-cased before it is checked, so the error shows ../../ETC and, for the next
  // case, DEV\X.
  cases.push_back({startTool,
                   {{"team", "../../etc"}, {"number", 1}},
                   "",
                   "team ../../ETC is not a Linear team key"});
  cases.push_back(
      {startTool, {{"team", "dev\\x"}, {"number", 1}}, "", "team DEV\\X is not a Linear team key"});
  // A huge plain team passes the key check and reaches repository matching, which finds nothing
  // and quotes the whole string.
  cases.push_back({startTool,
                   {{"team", big}, {"number", 1}},
                   "",
                   "no git repo under ~/Dev matches \"" + big + "\""});
  // A repo given as an array is ignored and the team's repo is used, so the dry run answers
  // normally.
  cases.push_back(
      {startTool, start({{"repo", json::Array{"/etc"}}, {"dry_run", true}}), dryRun, ""});
  cases.push_back({startTool,
                   start({{"dry_run", true},
                          {"start_implementation", json::Object{}},
                          {"implementation_prompt", big}}),
                   dryRun, ""});
  // The unknown repo is reported although dry_run is the number 1 rather than a boolean.
  cases.push_back({startTool,
                   start({{"dry_run", 1}, {"start_implementation", false}, {"repo", big}}), "",
                   "no git repo under ~/Dev matches \"" + big + "\""});
  for (json::Value key : std::vector<json::Value>{nullptr, 7, "\u2003", json::Array{"LUMA-1"}}) {
    cases.push_back(
        {finishTool, {{"issue_key", key}, {"message", "done"}}, "", "issue_key is required"});
  }
  // A message that is not a string falls back to the default "Ticket KEY is done.".
  cases.push_back(
      {finishTool, {{"issue_key", "LUMA-1"}, {"message", 7}}, "Ticket LUMA-1 is done.", ""});
  cases.push_back({finishTool, {{"issue_key", "LUMA-1"}, {"message", big}}, big, ""});
  // Paths that are not strings, lie outside ~/Dev or are oversized leave the feed alone; the reply
  // is then the bare message without a Log part.
  for (json::Value path : std::vector<json::Value>{7, "/etc", "/", "~", big, nested(100)}) {
    cases.push_back({finishTool,
                     {{"issue_key", "LUMA-1"}, {"message", "ok"}, {"worktree_path", path}},
                     "ok",
                     ""});
  }
  for (json::Value query : std::vector<json::Value>{nullptr, 7, " ", json::Object{}}) {
    cases.push_back({resolveTool, {{"query", query}}, "", "project query is required"});
  }
  cases.push_back(
      {resolveTool, {{"query", big}}, "", "no git repo under ~/Dev matches \"" + big + "\""});

  // A single snapshot taken before every case: none of them may change a file under home or start
  // tmux.
  const std::string before = ws_->tree();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool + " " + json::write(c.arguments).substr(0, 200));
    json::Value answer = call(c.tool, c.arguments);
    EXPECT_EQ(answerText(answer), c.reply);
    EXPECT_EQ(answerError(answer), c.error);
  }
  EXPECT_EQ(ws_->tree(), before);
  EXPECT_EQ(sessions(), "");

  // A number no float can hold makes the call itself unreadable.
  server_->writeLine(
      R"({"jsonrpc":"2.0","id":900,"method":"tools/call","params":)"
      R"({"name":"dev_linear_start_ticket","arguments":{"team":"LUMA","number":1e400}}})");
  // 1e400 overflows a double, so the whole request is rejected as invalid params (-32602), though
  // id 900 still comes back.
  json::Value answer = answerTo(900);
  EXPECT_EQ(answerErrorCode(answer), "-32602");
  EXPECT_EQ(answerError(answer), "Invalid tool call parameters");
  expectNothingElseWritten();
}

TEST_F(TicketToolsTest, TwentyCallsInFlightAtOnce) {
  const std::string repo = ws_->makeRepo("lumacot");
  const std::string worktree = ws_->dev() + "/done";
  fs::create_directories(worktree);
  const std::string log = worktree + "/reports/CONVO_FEED.log";
  struct Kind {
    std::string tool;
    json::Object arguments;
    std::string reply;
  };
  const std::vector<Kind> kinds = {
      {"zindlebot_ping", {}, "Hello ZindleBot, this comes from Tavres' Zu MCP."},
      {"dev_project_resolve",
       {{"query", "lumacot"}},
       resolutionJSON("lumacot", {candidateJSON(repo, "lumacot")})},
      {"dev_linear_list_teams", {}, "Linear Teams:\n- LUMA: Lumacot"},
      {"dev_linear_start_ticket",
       {{"team", "LUMA"}, {"number", 123}, {"dry_run", true}},
       startReply(repo, "main", kDryRunNote)},
      {"dev_linear_finish_ticket",
       {{"issue_key", "LUMA-123"}, {"message", "Done."}, {"worktree_path", worktree}},
       "Done. Log: " + log},
  };
  std::string requests;
  for (int id = 1; id <= 20; ++id) {
    // id % 5 picks the kind: ids 5, 10, 15 and 20 are pings, and ids 4, 9, 14 and 19 are the four
    // finish calls.
    const Kind& kind = kinds[id % kinds.size()];
    requests += toolCallLine(id, kind.tool, kind.arguments) + "\n";
  }
  ASSERT_TRUE(server_->write(requests));  // all at once: every call is in flight together

  // Answers may arrive in any order; the set catches duplicates, and each answer's id selects its
  // expected reply.
  std::set<std::string> answered;
  for (int i = 0; i < 20; ++i) {
    std::optional<std::string> line = server_->readLine(std::chrono::seconds(60));
    ASSERT_TRUE(line.has_value()) << "only " << i << " answers";
    json::Value answer = parseAnswer(*line);  // a complete line holds exactly one message
    const std::string id = memberJSON(answer, "id");
    ASSERT_TRUE(answered.insert(id).second) << "answered twice: " << id;
    const Kind& kind = kinds[std::stoi(id) % kinds.size()];
    EXPECT_EQ(answerText(answer), kind.reply) << *line;
  }
  // Four finish calls appended four whole lines to one feed.
  const std::string feed = readText(log);
  size_t lines = 0;
  // The whole expected line is counted and, separately, every newline; four of each means four
  // complete lines and no interleaved fragments.
  for (size_t at = 0;
       (at = feed.find("] dev_linear_finish_ticket: LUMA-123 Done.\n", at)) != std::string::npos;
       ++at) {
    ++lines;
  }
  EXPECT_EQ(lines, 4u) << feed;
  EXPECT_EQ(std::count(feed.begin(), feed.end(), '\n'), 4) << feed;
  // The final ping also proves that no extra line follows the twenty answers.
  expectNothingElseWritten();
}

}  // namespace
}  // namespace zindlebot::testing
