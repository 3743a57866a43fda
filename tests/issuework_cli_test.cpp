// The ticket workflow's command-line tasks: resolve, start and finish, run as a user would,
// in a temporary HOME with real git, a private tmux server and the fake codex.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "gtest/gtest.h"
#include "support/program.h"

namespace zindlebot::testing {
namespace {

namespace fs = std::filesystem;

// Fixture giving each test its own temporary directory with a HOME beneath it, plus one
// environment that the program under test and the helper git and tmux calls all share. Because
// TMUX_TMPDIR points into that directory and TMUX is removed, tmux uses a private server. PATH
// puts the fake-codex fixture directory first, and the fixed git identity lets commits succeed
// without any user config.
class IssueWorkCli : public ::testing::Test {
 protected:
  // Members are initialised in declaration order (tmp_, home_, env_), so tmp_.path() already
  // exists when home_ is built, and home_ is set before env_ copies it into HOME.
  IssueWorkCli()
      : home_(tmp_.path() + "/home"),
        env_{{"HOME", home_},
             {"TMUX_TMPDIR", tmp_.path()},
             {"TMUX", std::nullopt},
             {"SHELL", "/bin/sh"},
             {"PATH", std::string(ZINDLEBOT_SOURCE_DIR) +
                          "/tests/fixtures/fake-codex:" + std::getenv("PATH")},
             {"GIT_CONFIG_NOSYSTEM", "1"},
             {"GIT_AUTHOR_NAME", "Test"},
             {"GIT_AUTHOR_EMAIL", "test@example.com"},
             {"GIT_COMMITTER_NAME", "Test"},
             {"GIT_COMMITTER_EMAIL", "test@example.com"}} {
    // ~/Dev is where makeRepo puts repositories and where resolve looks for them, as its error "no
    // git repo under ~/Dev" shows.
    fs::create_directories(home_ + "/Dev");
  }
  // Stops the private tmux server so sessions made by start do not outlive the test. The
  // destructor body runs before the members are destroyed, so tmp_ and its socket directory still
  // exist at this point.
  ~IssueWorkCli() override { testing::run({"tmux", "kill-server"}, {}, env_); }

  // Runs the binary under test with standard input from /dev/null and the fixture environment.
  ProgramRun zindlebot(const std::vector<std::string>& args) { return runProgram(args, {}, env_); }
  // Runs "git -C dir ..." with the fixture environment. ASSERT_EQ inside a void helper only
  // returns from this helper, so the calling test goes on after a git failure, which is still
  // recorded.
  void git(const std::string& dir, std::vector<std::string> args) {
    args.insert(args.begin(), {"git", "-C", dir});
    ProgramRun done = testing::run(args, {}, env_);
    ASSERT_EQ(done.status, 0) << done.err;
  }
  // Makes ~/Dev/<name> a repository on branch main with one commit. For example,
  // makeRepo("lumacot") gives home_ + "/Dev/lumacot", whose current_branch then reads "main".
  std::string makeRepo(const std::string& name) {
    const std::string path = home_ + "/Dev/" + name;
    fs::create_directories(path);
    git(path, {"init", "-q", "-b", "main"});
    std::ofstream(path + "/README") << name << "\n";
    git(path, {"add", "README"});
    git(path, {"commit", "-q", "-m", "first"});
    return path;
  }
  // Files go under tmp_ and outside home_, so manifests never show up in tree() snapshots.
  std::string writeFile(const std::string& name, const std::string& content) {
    const std::string path = tmp_.path() + "/" + name;
    std::ofstream(path) << content;
    return path;
  }
  // Snapshot of everything under HOME: each path, followed by the contents of regular files. The
  // entries are sorted because recursive_directory_iterator has no fixed order, so two equal
  // snapshots mean nothing was created, removed or changed.
  std::string tree() {
    std::vector<std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(home_)) {
      std::ostringstream line;
      line << entry.path().string();
      if (entry.is_regular_file()) line << " " << std::ifstream(entry.path()).rdbuf();
      entries.push_back(line.str());
    }
    std::sort(entries.begin(), entries.end());
    std::string out;
    for (const std::string& e : entries) out += e + "\n";
    return out;
  }

  TempDir tmp_;
  std::string home_;
  EnvChanges env_;
};

// Manifest problems (missing flag, unparseable JSON, no issues) exit with 1, and an unknown flag
// exits with 2. Both "--manifest X" and "--manifest=X" are accepted. The unknown-flag message
// names "-bogus" with one dash although "--bogus" was passed.
TEST_F(IssueWorkCli, StartNeedsAManifest) {
  ProgramRun run = zindlebot({"start", "--dry-run"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "missing --manifest\n");

  run = zindlebot({"start", "--manifest", writeFile("bad.json", "{not json")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(run.err.starts_with("decode manifest: ")) << run.err;

  run = zindlebot({"start", "--manifest=" + writeFile("empty.json", R"({"issues": []})")});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "manifest must contain at least one issue\n");

  run = zindlebot({"start", "--bogus"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(run.err.starts_with("flag provided but not defined: -bogus\n")) << run.err;
}

// The sessions keep manifest order (LUMA-2 before LUMA-1), not key order. A derived branch
// lowercases the key and title and collapses punctuation and spaces into single hyphens: "LUMA-2"
// + "Second <one> & more" gives "luma-2-second-one-more". An explicit branch_name is kept as
// given, but its slash becomes a hyphen in the worktree directory: "dev/luma-1" gives
// ".../dev-luma-1". The leading "~" of project_path expands to HOME.
TEST_F(IssueWorkCli, StartDryRunPrintsThePlanInOrderAndCreatesNothing) {
  const std::string repo = makeRepo("lumacot");
  const std::string manifest = writeFile("m.json", R"({
    "project_path": "~/Dev/lumacot",
    "issues": [
      {"key": "LUMA-2", "title": "Second <one> & more"},
      {"key": "LUMA-1", "title": "First", "branch_name": "dev/luma-1"}
    ]})");
  const std::string before = tree();
  ProgramRun run = zindlebot({"start", "--manifest", manifest, "--dry-run"});
  EXPECT_EQ(run.status, 0) << run.err;
  // A dry run must leave HOME unchanged: no worktree, no report file, nothing else.
  EXPECT_EQ(tree(), before);
  // Attach hints go to standard error, one per session and in plan order, so standard output holds
  // only the JSON plan.
  EXPECT_EQ(run.err,
            "Attach with: tmux attach -t 'lumacot-LUMA-2'\n"
            "Attach with: tmux attach -t 'lumacot-LUMA-1'\n");
  EXPECT_EQ(
      run.out,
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
          "      \"issue_key\": \"LUMA-2\",\n"
          "      \"branch_name\": \"luma-2-second-one-more\",\n"
          "      \"worktree_path\": \"" +
          repo +
          "/luma-2-second-one-more\",\n"
          "      \"session_name\": \"lumacot-LUMA-2\",\n"
          "      \"attach_command\": \"tmux attach -t 'lumacot-LUMA-2'\"\n"
          "    },\n"
          "    {\n"
          "      \"issue_key\": \"LUMA-1\",\n"
          "      \"branch_name\": \"dev/luma-1\",\n"
          "      \"worktree_path\": \"" +
          repo +
          "/dev-luma-1\",\n"
          "      \"session_name\": \"lumacot-LUMA-1\",\n"
          "      \"attach_command\": \"tmux attach -t 'lumacot-LUMA-1'\"\n"
          "    }\n"
          "  ]\n"
          "}\n");
}

// A real start accepts the single-dash "-manifest" form. It creates the worktree "luma-3-t" (from
// key "LUMA-3" and title "T") with reports/issue.json inside, and opens one tmux session named
// <repo>-<key>. Its output has no "prompt_sent" member.
TEST_F(IssueWorkCli, StartPreparesTheTicket) {
  const std::string repo = makeRepo("lumacot");
  const std::string manifest = writeFile(
      "m.json",
      R"({"project_path": "~/Dev/lumacot", "issues": [{"key": "LUMA-3", "title": "T"}]})");
  ProgramRun run = zindlebot({"start", "-manifest", manifest});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "Attach with: tmux attach -t 'lumacot-LUMA-3'\n");
  EXPECT_NE(run.out.find("\"worktree_path\": \"" + repo + "/luma-3-t\""), std::string::npos);
  EXPECT_EQ(run.out.find("prompt_sent"), std::string::npos);
  EXPECT_TRUE(fs::exists(repo + "/luma-3-t/reports/issue.json"));
  // Asks the same private tmux server (through the same TMUX_TMPDIR) for its sessions, so exactly
  // one session must exist.
  ProgramRun sessions = testing::run({"tmux", "list-sessions", "-F", "#{session_name}"}, {}, env_);
  EXPECT_EQ(sessions.out, "lumacot-LUMA-3\n");
}

// "lumacot-web" also exists under ~/Dev, yet the query "lumacot" yields only the "lumacot"
// repository. For this fresh repository, resolve reports uses_worktrees false.
TEST_F(IssueWorkCli, Resolve) {
  const std::string repo = makeRepo("lumacot");
  makeRepo("lumacot-web");
  ProgramRun run = zindlebot({"resolve"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "project query is required\n");

  run = zindlebot({"resolve", "--project", "lumacot"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(
      run.out,
      "{\n"
      "  \"query\": \"lumacot\",\n"
      "  \"candidates\": [\n"
      "    {\n"
      "      \"name\": \"lumacot\",\n"
      "      \"path\": \"" +
          repo +
          "\",\n"
          "      \"current_branch\": \"main\",\n"
          "      \"uses_worktrees\": false,\n"
          "      \"worktree_root\": \"" +
          repo +
          "\",\n"
          "      \"worktree_layout\": \"nested\",\n"
          "      \"worktree_info\": \"No existing linked worktrees found; new ticket worktrees "
          "will be created under " +
          repo +
          ".\"\n"
          "    }\n"
          "  ]\n"
          "}\n");

  // A query that matches nothing exits with 1 and quotes the query in the message.
  run = zindlebot({"resolve", "--project", "nothing"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "no git repo under ~/Dev matches \"nothing\"\n");
}

// The issue key is required. Surrounding spaces are trimmed (" LUMA-123 " gives "LUMA-123"), and
// the default message is "Ticket <key> is done.". With --worktree, "~/wt" expands to HOME/wt, a
// line is appended to reports/CONVO_FEED.log there, and its path comes back as log_path.
TEST_F(IssueWorkCli, Finish) {
  ProgramRun run = zindlebot({"finish", "--message", "done"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "issue_key is required\n");

  run = zindlebot({"finish", "--issue", " LUMA-123 "});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "{\n  \"issue_key\": \"LUMA-123\",\n  \"message\": \"Ticket LUMA-123 is done.\"\n}\n");

  fs::create_directories(home_ + "/wt");
  run = zindlebot({"finish", "--issue", "LUMA-123", "--message", "Merged.", "--worktree", "~/wt"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "{\n  \"issue_key\": \"LUMA-123\",\n  \"message\": \"Merged.\",\n"
            "  \"log_path\": \"" +
                home_ + "/wt/reports/CONVO_FEED.log\"\n}\n");
  std::ostringstream log;
  log << std::ifstream(home_ + "/wt/reports/CONVO_FEED.log").rdbuf();
  // Only the end of the log line is compared, because the line starts with a bracketed prefix
  // checked only through its closing "]".
  EXPECT_TRUE(log.str().ends_with("] dev_linear_finish_ticket: LUMA-123 Merged.\n")) << log.str();
}

}  // namespace
}  // namespace zindlebot::testing
