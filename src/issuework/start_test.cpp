/*
 * Runs Start and attachCommand against a real repository at ~/Dev/lumacot inside the TmuxTest
 * sandbox, with a private tmux server and the fake codex on PATH. Tests cover a dry run that plans
 * without changing anything, a full run followed by a rerun that reuses its worktree, and prompt
 * sending. Others cover single-directory and custom-root modes, the legacy sibling layout, the
 * order of refusals and hostile ticket text. Snapshots of the sandbox root taken before and after
 * prove nothing was created, and JSON output is compared with exact texts.
 */
#include "issuework/start.h"

#include <gtest/gtest.h>

#include "common/process.h"
#include "issuework/git.h"
#include "issuework/sandbox_test.h"
#include "issuework/tmux.h"

namespace zindlebot::issuework {
namespace {

// Sets only key, title and an optional branch; every other field keeps its default.
Issue ticket(const std::string& key, const std::string& title, const std::string& branch = "") {
  Issue issue;
  issue.Key = key;
  issue.Title = title;
  issue.BranchName = branch;
  return issue;
}

class StartTest : public testing::TmuxTest {
 protected:
  // SetUp runs after the fixture constructors, so the repository lands inside the sandbox HOME.
  void SetUp() override { repo = makeRepo("lumacot"); }
  Manifest manifest(std::vector<Issue> issues) {
    Manifest m;
    // The ~ and the trailing slash check that Start expands and cleans the path, since results
    // report the plain repository path.
    m.ProjectPath = "~/Dev/lumacot/";
    m.Issues = std::move(issues);
    return m;
  }
  std::string sessions() {
    // With no server running, list-sessions fails, and that is read as no sessions.
    ProcessRun run = runProcess({"tmux", "list-sessions", "-F", "#{session_name}"});
    return run.error ? "" : run.output.out;
  }
  std::string repo;
};

TEST_F(StartTest, DryRunPlansEverythingAndCreatesNothing) {
  // The first ticket has no branch, so one is derived from key and title. The second has a padded
  // key and branch, which are trimmed, and its slash becomes a dash in the worktree directory.
  Manifest m = manifest({ticket("LUMA-123", "Fix login on Safari!"),
                         ticket(" LUMA-124 ", "x", " dev/luma-124-thing ")});
  const std::string before = snapshot(root());
  Result<StartResult> result = Start(m, true, true, "prompt");
  ASSERT_TRUE(result.has_value()) << result.error().text();
  // Even with startImplementation set, a dry run writes nothing and starts no session.
  EXPECT_EQ(snapshot(root()), before);
  EXPECT_EQ(sessions(), "");
  EXPECT_EQ(
      indentedJSON(*result),
      "{\n"
      "  \"project_path\": \"" +
          repo +
          "\",\n"
          "  \"repo_name\": \"lumacot\",\n"
          "  \"current_branch\": \"main\",\n"
          "  \"uses_worktrees\": true,\n"
          "  \"worktree_root\": \"" +
          repo +
          "\",\n"
          "  \"worktree_layout\": \"nested\",\n"
          "  \"worktree_info\": \"No existing linked worktrees found; new ticket worktrees will "
          "be created under " +
          repo +
          ".\",\n"
          "  \"sessions\": [\n"
          "    {\n"
          "      \"issue_key\": \"LUMA-123\",\n"
          "      \"branch_name\": \"luma-123-fix-login-on-safari\",\n"
          "      \"worktree_path\": \"" +
          repo +
          "/luma-123-fix-login-on-safari\",\n"
          "      \"session_name\": \"lumacot-LUMA-123\",\n"
          "      \"attach_command\": \"tmux attach -t 'lumacot-LUMA-123'\"\n"
          "    },\n"
          "    {\n"
          "      \"issue_key\": \"LUMA-124\",\n"
          "      \"branch_name\": \"dev/luma-124-thing\",\n"
          "      \"worktree_path\": \"" +
          repo +
          "/dev-luma-124-thing\",\n"
          "      \"session_name\": \"lumacot-LUMA-124\",\n"
          "      \"attach_command\": \"tmux attach -t 'lumacot-LUMA-124'\"\n"
          "    }\n"
          "  ]\n"
          "}");
}

TEST_F(StartTest, PreparesWorktreeReportsAndSession) {
  Issue issue = ticket("LUMA-123", "Fix login", "dev/luma-123-fix-login");
  issue.Number = 123;
  Result<StartResult> result = Start(manifest({issue}), false, false, "");
  ASSERT_TRUE(result.has_value()) << result.error().text();
  ASSERT_EQ(result->Sessions.size(), 1u);
  const SessionResult& s = result->Sessions[0];
  const std::string wt = repo + "/dev-luma-123-fix-login";
  EXPECT_EQ(s.WorktreePath, wt);
  EXPECT_FALSE(s.PromptSent);
  EXPECT_EQ(gitCurrentBranch(wt).value(), "dev/luma-123-fix-login");
  // A worktree nested inside the repository gets an exclude entry anchored at the top, so the main
  // checkout does not list it as untracked.
  EXPECT_EQ(read(repo + "/.git/info/exclude").ends_with("\n/dev-luma-123-fix-login/\n"), true);
  EXPECT_EQ(read(wt + "/reports/issue.json"),
            "{\n  \"key\": \"LUMA-123\",\n  \"number\": 123,\n  \"title\": \"Fix login\",\n"
            "  \"branch_name\": \"dev/luma-123-fix-login\"\n}\n");
  EXPECT_EQ(read(wt + "/reports/CONVO_FEED.log"), "");
  EXPECT_EQ(sessions(), "lumacot-LUMA-123\n");
  // Polled because the session's working directory may not have settled yet.
  EXPECT_TRUE(eventually([&] { return tmuxSessionMatches("lumacot-LUMA-123", wt); }));

  // Starting again reuses it all; a switched branch is then refused.
  write(wt + "/reports/CONVO_FEED.log", "earlier line\n");
  ASSERT_TRUE(Start(manifest({issue}), false, false, "").has_value());
  // The rerun leaves an existing feed log exactly as it was.
  EXPECT_EQ(read(wt + "/reports/CONVO_FEED.log"), "earlier line\n");
  // Moving the worktree to another branch makes the next start refuse to reuse it.
  git(wt, {"checkout", "-q", "-b", "elsewhere"});
  Result<StartResult> again = Start(manifest({issue}), false, false, "");
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(again.error().text(), "existing worktree " + wt +
                                      " is on branch \"elsewhere\", expected "
                                      "\"dev/luma-123-fix-login\"");
}

TEST_F(StartTest, SendsThePromptWhenAsked) {
  // Surrounding spaces of the prompt are dropped before it is typed.
  Result<StartResult> result =
      Start(manifest({ticket("LUMA-9", "Prompted")}), false, true, "  do the thing  ");
  ASSERT_TRUE(result.has_value()) << result.error().text();
  EXPECT_TRUE(result->Sessions[0].PromptSent);
  EXPECT_NE(indentedJSON(*result).find("\"prompt_sent\": true"), std::string::npos);
  // Typing reaches the fake program asynchronously, so the record is polled.
  EXPECT_TRUE(eventually([&] { return typed() == "do the thing\n"; })) << typed();
  // Only the text after the bracket is compared, leaving the line's prefix free.
  EXPECT_NE(read(result->Sessions[0].WorktreePath + "/reports/CONVO_FEED.log")
                .find("] dev_linear_start_ticket: sent implementation prompt for LUMA-9 to tmux "
                      "session lumacot-LUMA-9\n"),
            std::string::npos);
}

TEST_F(StartTest, SingleWorktreeAndCustomRoot) {
  Manifest single = manifest({ticket("LUMA-1", "One")});
  single.UseWorktrees = false;
  single.WorktreeRoot = "~/custom";  // disabled worktrees win over an override
  Result<StartResult> result = Start(single, false, false, "");
  ASSERT_TRUE(result.has_value()) << result.error().text();
  EXPECT_FALSE(result->UsesWorktrees);
  // With worktrees off the root stays empty, and the JSON below omits the key entirely.
  EXPECT_EQ(result->WorktreeRoot, "");
  EXPECT_EQ(result->WorktreeLayout, "single");
  EXPECT_EQ(result->WorktreeInfo,
            "Worktrees are disabled for this manifest; the ticket will use the project path "
            "directly.");
  EXPECT_EQ(result->Sessions[0].WorktreePath, repo);
  EXPECT_EQ(result->Sessions[0].BranchName, "luma-1-one");
  EXPECT_TRUE(std::filesystem::exists(repo + "/reports/issue.json"));
  // The derived branch is reported but never created when worktrees are off.
  EXPECT_FALSE(branchExists(repo, "luma-1-one"));
  EXPECT_FALSE(std::filesystem::exists(home() + "/custom"));
  EXPECT_EQ(indentedJSON(*result).find("worktree_root"), std::string::npos);

  single.Issues.push_back(ticket("LUMA-2", "Two"));
  // Refused even for a dry run.
  EXPECT_EQ(Start(single, true, false, "").error().text(), "multiple issues require worktrees");

  Manifest custom = manifest({ticket("LUMA-3", "Three")});
  // Override and repository name are trimmed; the override's ~ is expanded and its trailing slash
  // dropped.
  custom.WorktreeRoot = " ~/custom/ ";
  custom.RepoName = " Luma Cot ";
  const std::string exclude = read(repo + "/.git/info/exclude");
  Result<StartResult> customized = Start(custom, false, false, "");
  ASSERT_TRUE(customized.has_value()) << customized.error().text();
  EXPECT_EQ(customized->WorktreeLayout, "custom");
  EXPECT_EQ(customized->WorktreeRoot, home() + "/custom");
  EXPECT_EQ(customized->WorktreeInfo,
            "Using manifest worktree_root override: " + home() + "/custom");
  EXPECT_EQ(customized->RepoName, "Luma Cot");
  EXPECT_EQ(customized->Sessions[0].SessionName, "Luma-Cot-LUMA-3");
  EXPECT_EQ(customized->Sessions[0].WorktreePath, home() + "/custom/luma-3-three");
  EXPECT_EQ(gitCurrentBranch(home() + "/custom/luma-3-three").value(), "luma-3-three");
  // A custom root lies outside the repository, so no exclude entry is added.
  EXPECT_EQ(read(repo + "/.git/info/exclude"), exclude);
}

TEST_F(StartTest, LegacyLayoutIsKeptWithoutExcludeEntry) {
  // An existing worktree under lumacot-worktrees makes detection keep that sibling root, and
  // worktrees there need no exclude entry either.
  addWorktree(repo, dev() + "/lumacot-worktrees/old", "old");
  const std::string exclude = read(repo + "/.git/info/exclude");
  Result<StartResult> result = Start(manifest({ticket("LUMA-4", "Four")}), false, false, "");
  ASSERT_TRUE(result.has_value()) << result.error().text();
  EXPECT_EQ(result->WorktreeLayout, "legacy-sibling");
  EXPECT_EQ(result->Sessions[0].WorktreePath, dev() + "/lumacot-worktrees/luma-4-four");
  EXPECT_EQ(read(repo + "/.git/info/exclude"), exclude);
}

TEST_F(StartTest, RefusalsInTheOrderTheyAreChecked) {
  struct Case {
    std::string name;
    Manifest manifest;
    std::string error;
  };
  makeDir(repo + "/src");
  ASSERT_EQ(::symlink(repo.c_str(), (home() + "/link").c_str()), 0);
  auto with = [&](std::string path, std::vector<Issue> issues) {
    Manifest m;
    m.ProjectPath = std::move(path);
    m.Issues = std::move(issues);
    return m;
  };
  const Issue ok = ticket("LUMA-1", "t");
  // In the blank-key case the bad ticket comes first, so the valid one after it is never prepared
  // and the snapshot stays equal.
  const Case cases[] = {
      {"no issues", with("~/nowhere", {}), "manifest must contain at least one issue"},
      {"blank path", with(" ", {ok}), "project_path is required"},
      {"subdirectory", with(repo + "/src", {ok}),
       "project_path must be the git repo root: got " + repo + "/src, repo root is " + repo},
      {"through a link", with("~/link", {ok}),
       "project_path must be the git repo root: got " + home() + "/link, repo root is " + repo},
      {"blank key", with(repo, {ticket(" \t", "t"), ok}), "issue key is required"},
      {"option-like branch", with(repo, {ticket("LUMA-1", "t", "--detach")}),
       "invalid branch name \"--detach\": must not begin with \"-\""},
      {"option-like key", with(repo, {ticket("-LUMA-1", "")}),
       "invalid branch name \"-luma-1\": must not begin with \"-\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string before = snapshot(root());
    // Each case runs both as a dry run and as a real run, and the snapshot shows that neither
    // created anything.
    for (bool dryRun : {true, false}) {
      Result<StartResult> result = Start(c.manifest, dryRun, false, "");
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error().text(), c.error);
    }
    EXPECT_EQ(snapshot(root()), before);
  }
}

TEST_F(StartTest, HostileTicketFieldsStayInsideTheRoot) {
  // Shell metacharacters, a newline and a ../ branch: the worktree directory stays one segment
  // under the repository, and the session name keeps only safe characters.
  Issue issue = ticket("LUMA-6; rm -rf ~ #", "$(reboot) `id` \"q\" 'q'\n..", "../../../etc/x");
  Result<StartResult> planned = Start(manifest({issue}), true, false, "");
  ASSERT_TRUE(planned.has_value()) << planned.error().text();
  const SessionResult& s = planned->Sessions[0];
  // ../../../etc/x is reduced to etc-x for the directory, while BranchName stays as given.
  EXPECT_EQ(s.WorktreePath, repo + "/etc-x");
  EXPECT_EQ(s.BranchName, "../../../etc/x");
  EXPECT_EQ(s.SessionName, "lumacot-LUMA-6-rm--rf");
  EXPECT_EQ(s.AttachCommand, "tmux attach -t 'lumacot-LUMA-6-rm--rf'");

  // git refuses the branch name itself; its own words come back and nothing is created.
  const std::string before = snapshot(root());
  Result<StartResult> started = Start(manifest({issue}), false, false, "");
  ASSERT_FALSE(started.has_value());
  EXPECT_TRUE(started.error().text().starts_with(
      "git -C " + repo + " worktree add -b ../../../etc/x " + repo + "/etc-x HEAD failed: "))
      << started.error().text();
  EXPECT_EQ(snapshot(root()), before);
}

TEST(AttachCommand, QuotesForTheShell) {
  EXPECT_EQ(attachCommand("a"), "tmux attach -t 'a'");
  // The embedded quote is closed, escaped and reopened.
  EXPECT_EQ(attachCommand("it's"), "tmux attach -t 'it'\\''s'");
}

}  // namespace
}  // namespace zindlebot::issuework
