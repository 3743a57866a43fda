/*
 * Tests worktree setup and report files against real git repositories in a sandboxed home. They
 * cover where new branches start, reuse and the three validation refusals, the refusal of
 * non-empty directories, git's error text, and the info/exclude entry for worktrees nested in the
 * project. The last test checks the exact JSON and file modes that ensureReports writes.
 */
#include "issuework/worktree.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "issuework/git.h"
#include "issuework/sandbox_test.h"

namespace zindlebot::issuework {
namespace {

class WorktreeTest : public testing::HomeTest {
 protected:
  // Each test gets a fresh repository; its info/exclude is read through the main .git directory.
  void SetUp() override { repo = makeRepo("lumacot"); }
  std::string exclude() { return read(repo + "/.git/info/exclude"); }
  std::string repo;
};

TEST_F(WorktreeTest, NewBranchStartsAtTheProjectHead) {
  // The project is moved to a branch with its own commit, so the test can see where the new branch
  // starts.
  git(repo, {"checkout", "-q", "-b", "feature"});
  write(repo + "/feature.txt", "f");
  git(repo, {"add", "feature.txt"});
  git(repo, {"commit", "-q", "-m", "feature"});
  const std::string wt = repo + "/luma-1-x";
  ASSERT_TRUE(ensureWorktree(repo, repo, wt, "luma-1-x").has_value());
  EXPECT_EQ(gitCurrentBranch(wt).value(), "luma-1-x");
  // feature.txt exists only on "feature", so its presence proves the new branch began at the
  // project's HEAD. The project itself stays on "feature".
  EXPECT_EQ(read(wt + "/feature.txt"), "f");
  EXPECT_EQ(gitCurrentBranch(repo).value(), "feature");
}

TEST_F(WorktreeTest, ExistingBranchIsCheckedOut) {
  git(repo, {"branch", "dev/luma-2"});
  // The root lies outside the repository, so no exclude entry is involved.
  const std::string root = dev() + "/lumacot-worktrees";
  const std::string wt = root + "/dev-luma-2";
  ASSERT_TRUE(ensureWorktree(repo, root, wt, "dev/luma-2").has_value());
  EXPECT_EQ(gitCurrentBranch(wt).value(), "dev/luma-2");
  // git marks with "+" a branch checked out in another worktree, so this shows the existing branch
  // was used, not a copy.
  EXPECT_EQ(git(repo, {"branch", "--list", "dev/luma-2"}), "+ dev/luma-2\n");
}

TEST_F(WorktreeTest, ReuseAndItsRefusals) {
  const std::string wt = repo + "/luma-3";
  ASSERT_TRUE(ensureWorktree(repo, repo, wt, "luma-3").has_value());
  write(wt + "/work-in-progress", "keep me");
  // Reuse validates and returns without touching files in the worktree.
  ASSERT_TRUE(ensureWorktree(repo, repo, wt, "luma-3").has_value());
  EXPECT_EQ(read(wt + "/work-in-progress"), "keep me");

  // Only the branch differs, so the first two checks pass and the branch check reports both names
  // quoted.
  git(wt, {"checkout", "-q", "-b", "other"});
  Status switched = ensureWorktree(repo, repo, wt, "luma-3");
  ASSERT_FALSE(switched.has_value());
  EXPECT_EQ(switched.error().text(),
            "existing worktree " + wt + " is on branch \"other\", expected \"luma-3\"");

  git(wt, {"checkout", "-q", "--detach"});
  EXPECT_EQ(ensureWorktree(repo, repo, wt, "luma-3").error().text(),
            "worktree " + wt + " is not on a named branch");

  // The stranger repository is its own top level, so it passes the root check and fails on the
  // common dir.
  const std::string stranger = makeRepo("stranger");
  Status foreign = ensureWorktree(repo, repo, stranger, "main");
  ASSERT_FALSE(foreign.has_value());
  EXPECT_EQ(foreign.error().text(), "existing worktree " + stranger + " belongs to " + stranger +
                                        "/.git, expected " + repo + "/.git");
}

TEST_F(WorktreeTest, NotTheRootOfItsWorkTree) {
  makeDir(repo + "/sub");
  // Called directly, because ensureWorktree would treat the subdirectory as a worktree only
  // through isGitWorktree.
  Status status = validateExistingWorktree(repo, repo + "/sub", "main");
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().text(), "existing worktree path is not its git root: got " + repo +
                                       "/sub, git root is " + repo);
}

TEST_F(WorktreeTest, NonEmptyDirectoryIsLeftAlone) {
  const std::string wt = repo + "/busy";
  makeDir(wt);
  write(wt + "/mine", "x");
  Status status = ensureWorktree(repo, repo, wt, "busy");
  ASSERT_FALSE(status.has_value());
  EXPECT_EQ(status.error().text(), "worktree path exists and is not empty: " + wt);
  // The refusal came before git ran, so no branch was created and the file is intact.
  EXPECT_FALSE(branchExists(repo, "busy"));
  EXPECT_EQ(read(wt + "/mine"), "x");

  makeDir(repo + "/empty");
  EXPECT_TRUE(ensureWorktree(repo, repo, repo + "/empty", "empty").has_value());
}

TEST_F(WorktreeTest, GitFailureCarriesGitsOutput) {
  // "bad..name" is not a valid branch name. The error carries the full git command and then git's
  // own message.
  Status status = ensureWorktree(repo, repo, repo + "/bad", "bad..name");
  ASSERT_FALSE(status.has_value());
  EXPECT_TRUE(status.error().text().starts_with("git -C " + repo + " worktree add -b bad..name " +
                                                repo + "/bad HEAD failed: exit status "))
      << status.error().text();
  EXPECT_NE(status.error().text().find("not a valid branch name"), std::string::npos);
}

TEST_F(WorktreeTest, NestedWorktreesAreExcludedOnce) {
  // The file ends without a newline, so the first append has to add one before its entry.
  write(repo + "/.git/info/exclude",
        "# git ls-files --others --exclude-from=.git/info/exclude\n*.o");
  ASSERT_TRUE(ensureWorktree(repo, repo, repo + "/luma-1", "luma-1").has_value());
  ASSERT_TRUE(ensureWorktree(repo, repo, repo + "/luma-1", "luma-1").has_value());
  // A trailing slash on the root still counts as the project root, and the repeated call added no
  // duplicate.
  ASSERT_TRUE(ensureWorktree(repo, repo + "/", repo + "/luma-2", "luma-2").has_value());
  EXPECT_EQ(exclude(),
            "# git ls-files --others --exclude-from=.git/info/exclude\n*.o\n/luma-1/\n/luma-2/\n");
  // An empty porcelain status shows the nested worktrees no longer appear as untracked.
  EXPECT_EQ(git(repo, {"status", "--porcelain"}), "");

  // With info/ gone, the parent directory is recreated and the file starts with the entry alone.
  std::filesystem::remove_all(repo + "/.git/info");
  ASSERT_TRUE(ensureNestedWorktreeIgnored(repo, repo, repo + "/luma-1").has_value());
  EXPECT_EQ(exclude(), "/luma-1/\n");
  // A padded entry without a newline counts as present, so the file is left byte for byte.
  write(repo + "/.git/info/exclude", "  /luma-1/  ");
  ASSERT_TRUE(ensureNestedWorktreeIgnored(repo, repo, repo + "/luma-1").has_value());
  EXPECT_EQ(exclude(), "  /luma-1/  ");
}

TEST_F(WorktreeTest, OtherRootsAddNoEntry) {
  const std::string before = exclude();
  ASSERT_TRUE(ensureWorktree(repo, dev() + "/lumacot-worktrees",
                             dev() + "/lumacot-worktrees/luma-1", "luma-1")
                  .has_value());
  ASSERT_TRUE(
      ensureWorktree(repo, home() + "/custom", home() + "/custom/luma-2", "luma-2").has_value());
  // The worktree path equal to the project gives "." and one outside it gives "..", so neither
  // adds an entry.
  EXPECT_TRUE(ensureNestedWorktreeIgnored(repo, repo, repo).has_value());
  EXPECT_TRUE(ensureNestedWorktreeIgnored(repo, repo, dev() + "/elsewhere").has_value());
  EXPECT_EQ(exclude(), before);
}

TEST_F(WorktreeTest, ReportFiles) {
  const std::string wt = home() + "/wt";
  makeDir(wt);
  Issue issue;
  // The key keeps its spaces, showing issue.json holds the issue unchanged.
  issue.Key = " LUMA-7 ";
  issue.Number = 7;
  issue.Title = "Fix <b> & \"quotes\"";
  issue.Description = "line\nline";
  ::umask(022);
  ASSERT_TRUE(ensureReports(wt, issue).has_value());
  EXPECT_EQ(read(wt + "/reports/issue.json"),
            "{\n  \"key\": \" LUMA-7 \",\n  \"number\": 7,\n  \"title\": \"Fix \\u003cb\\u003e "
            "\\u0026 \\\"quotes\\\"\",\n  \"description\": \"line\\nline\"\n}\n");
  EXPECT_EQ(read(wt + "/reports/CONVO_FEED.log"), "");
  EXPECT_TRUE(std::filesystem::is_directory(wt + "/reports/subagents"));
  struct stat info {};
  ASSERT_EQ(::stat((wt + "/reports/issue.json").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  ASSERT_EQ(::stat((wt + "/reports/subagents").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);

  // The feed must survive a second call while issue.json is replaced.
  write(wt + "/reports/CONVO_FEED.log", "kept\n");
  Issue bare;
  bare.Key = "LUMA-8";
  ASSERT_TRUE(ensureReports(wt, bare).has_value());
  EXPECT_EQ(read(wt + "/reports/CONVO_FEED.log"), "kept\n");
  // With only Key set, the output holds key and title. The zero number and empty description are
  // left out, but the empty title is written.
  EXPECT_EQ(read(wt + "/reports/issue.json"), "{\n  \"key\": \"LUMA-8\",\n  \"title\": \"\"\n}\n");
}

}  // namespace
}  // namespace zindlebot::issuework
