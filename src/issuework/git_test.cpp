/*
 * Tests the git queries in two parts. A table covers the porcelain parser: entries closed by blank
 * lines or by the next entry, trimming, path cleaning, empty paths and input with no entries. Live
 * checks then run on a sandboxed repository with one linked worktree, a subdirectory, a detached
 * HEAD and a directory outside any repository.
 */
#include "issuework/git.h"

#include <gtest/gtest.h>

#include "issuework/sandbox_test.h"

namespace zindlebot::issuework {
namespace {

TEST(ParseWorktreeList, Table) {
  struct Case {
    std::string porcelain;
    std::vector<std::string> want;
  };
  // The first case ends entries at blank lines and drops the trailing slash of /a/b/. The third
  // trims surrounding spaces and the \r and collapses //.
  const Case cases[] = {
      {"worktree /a\nHEAD 123\nbranch refs/heads/main\n\nworktree /a/b/\ndetached\n\n",
       {"/a", "/a/b"}},
      {"worktree /x\nworktree /y", {"/x", "/y"}},  // a new entry closes the open one
      {"  worktree  /p//q  \r\nbare\n", {"/p/q"}},
      {"HEAD 1\n\nworktree \n\nlocked\n", {}},
      {"", {}},
      {"worktree /with space/dir\nprunable gitdir file points to non-existent location\n",
       {"/with space/dir"}},
  };
  for (const Case& c : cases) EXPECT_EQ(parseWorktreeList(c.porcelain), c.want) << c.porcelain;
}

class GitTest : public testing::HomeTest {};

TEST_F(GitTest, QueriesOnCheckoutsAndWorktrees) {
  const std::string repo = makeRepo("lumacot");
  addWorktree(repo, dev() + "/lumacot-worktrees/a", "a");
  makeDir(repo + "/src");

  EXPECT_EQ(gitTopLevel(repo + "/src/").value(), repo);
  EXPECT_EQ(gitCommonDir(repo).value(), repo + "/.git");
  EXPECT_EQ(gitCommonDir(dev() + "/lumacot-worktrees/a").value(), repo + "/.git");
  // From a subdirectory the answer still resolves to the main checkout's .git.
  EXPECT_EQ(gitCommonDir(repo + "/src").value(), repo + "/.git");
  EXPECT_EQ(gitCurrentBranch(repo).value(), "main");
  EXPECT_EQ(gitCurrentBranch(dev() + "/lumacot-worktrees/a").value(), "a");
  EXPECT_EQ(gitWorktreeList(repo).value(),
            (std::vector<std::string>{repo, dev() + "/lumacot-worktrees/a"}));

  EXPECT_TRUE(isGitWorktree(repo));
  EXPECT_TRUE(isGitWorktree(repo + "/"));
  EXPECT_TRUE(isGitWorktree(dev() + "/lumacot-worktrees/a"));
  EXPECT_FALSE(isGitWorktree(repo + "/src"));
  EXPECT_FALSE(isGitWorktree(dev()));
  EXPECT_FALSE(isGitWorktree(dev() + "/missing"));

  EXPECT_TRUE(branchExists(repo, "a"));
  EXPECT_TRUE(branchExists(repo, "main"));
  EXPECT_FALSE(branchExists(repo, "b"));
  // "--help" is only ever part of refs/heads/--help, so git does not take it as an option and
  // simply finds no such ref.
  EXPECT_FALSE(branchExists(repo, "--help"));
}

TEST_F(GitTest, DetachedHeadAndFailures) {
  const std::string repo = makeRepo("lumacot");
  git(repo, {"checkout", "-q", "--detach"});
  Result<std::string> branch = gitCurrentBranch(repo + "/");
  ASSERT_FALSE(branch.has_value());
  EXPECT_EQ(branch.error().text(), "worktree " + repo + "/ is not on a named branch");

  Result<std::string> top = gitTopLevel(dev());
  ASSERT_FALSE(top.has_value());
  EXPECT_EQ(top.error().text(),
            "git -C " + dev() + " rev-parse --show-toplevel failed: exit status 128");
  EXPECT_FALSE(gitWorktreeList(dev()).has_value());
  EXPECT_FALSE(gitCommonDir(dev()).has_value());
}

}  // namespace
}  // namespace zindlebot::issuework
