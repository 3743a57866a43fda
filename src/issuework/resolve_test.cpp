/*
 * Exercises ResolveProject and detectProjectLayout against real git repositories that the HomeTest
 * fixture creates under a temporary ~/Dev. Name queries are expected to match case-insensitively
 * by substring, including non-ASCII letters, after trimming surrounding whitespace. They must skip
 * plain folders, files, symbolic links and folders that only sit inside an enclosing repository.
 * Path queries instead resolve the given directory through git. Each candidate carries its current
 * branch plus a worktree root, a layout name and an info sentence chosen from where existing
 * linked worktrees live. Exact error texts and the JSON form of a result are pinned as well.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "issuework/issuework.h"
#include "issuework/project_layout.h"
#include "issuework/sandbox_test.h"

namespace zindlebot::issuework {
namespace {

class ResolveTest : public testing::HomeTest {
 protected:
  // Flattens a result into candidate names in the order returned. An error result records a
  // non-fatal failure with its text and yields an empty list, so the EXPECT_EQ around it fails as
  // well instead of the test aborting.
  std::vector<std::string> names(const Result<ResolveProjectResult>& result) {
    std::vector<std::string> out;
    if (!result) {
      ADD_FAILURE() << result.error().text();
      return out;
    }
    for (const ProjectCandidate& c : result->Candidates) out.push_back(c.Name);
    return out;
  }
};

TEST_F(ResolveTest, NameQueries) {
  makeRepo("lumacot");
  makeRepo("lumacot-web");
  makeRepo("other");
  makeRepo("Ünïcode");
  makeDir(dev() + "/luma-plain");  // a folder, not a repository
  // The link points at a real repository, yet the queries below never list it, so symbolic links
  // are not taken as candidates even when their target is one.
  ASSERT_EQ(::symlink((dev() + "/lumacot").c_str(), (dev() + "/luma-link").c_str()), 0);
  // A plain file whose name matches, to show that non-directories are skipped.
  write(dev() + "/luma-file", "");

  using Names = std::vector<std::string>;
  EXPECT_EQ(names(ResolveProject("lumacot")), Names{"lumacot"});
  EXPECT_EQ(names(ResolveProject("LumaCot")), Names{"lumacot"});
  // Substring match: "luma" hits both lumacot repositories but none of luma-plain, luma-link or
  // luma-file, and lumacot is expected before lumacot-web.
  EXPECT_EQ(names(ResolveProject("luma")), (Names{"lumacot", "lumacot-web"}));
  EXPECT_EQ(names(ResolveProject("COT-W")), Names{"lumacot-web"});
  // Case folding also covers non-ASCII letters: "üNÏ" and "ÜNÏCODE" both match the directory
  // spelled "Ünïcode".
  EXPECT_EQ(names(ResolveProject("üNÏ")), Names{"Ünïcode"});
  EXPECT_EQ(names(ResolveProject("ÜNÏCODE")), Names{"Ünïcode"});

  // Spaces, a tab and a no-break space (U+00A0) are trimmed, and Query reports the trimmed text.
  Result<ResolveProjectResult> trimmed = ResolveProject(" \t lumacot \u00a0");
  ASSERT_TRUE(trimmed.has_value());
  EXPECT_EQ(trimmed->Query, "lumacot");
  ASSERT_EQ(trimmed->Candidates.size(), 1u);
  EXPECT_EQ(trimmed->Candidates[0].Path, dev() + "/lumacot");

  // A query that is blank after trimming counts as missing.
  EXPECT_EQ(ResolveProject("  ").error().text(), "project query is required");
  EXPECT_EQ(ResolveProject("plain").error().text(), "no git repo under ~/Dev matches \"plain\"");
  EXPECT_EQ(ResolveProject("link").error().text(), "no git repo under ~/Dev matches \"link\"");
  // In the error text the query is quoted with its double quote and tab escaped, so control
  // characters never appear raw in the message.
  EXPECT_EQ(ResolveProject("ne\"w\tx").error().text(),
            "no git repo under ~/Dev matches \"ne\\\"w\\tx\"");
}

TEST_F(ResolveTest, FolderInsideARepositoryHoldingDevIsNoCandidate) {
  // With HOME itself a repository, ~/Dev/lumacot is a directory whose git top level is HOME rather
  // than itself. Such a folder must not be offered, while a real repository beside it still is.
  git(home(), {"init", "-q", "-b", "main"});  // ~ itself is a repository
  makeDir(dev() + "/lumacot");
  EXPECT_EQ(ResolveProject("lumacot").error().text(),
            "no git repo under ~/Dev matches \"lumacot\"");
  makeRepo("lumacot-web");
  EXPECT_EQ(names(ResolveProject("lumacot")), std::vector<std::string>{"lumacot-web"});
}

TEST_F(ResolveTest, MissingDevDirectory) {
  // Without ~/Dev, a name query fails with the open error and the system message instead of
  // reporting no matches.
  std::filesystem::remove(dev());
  Result<ResolveProjectResult> result = ResolveProject("lumacot");
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().text(), "open " + dev() + ": No such file or directory");
}

TEST_F(ResolveTest, PathQueries) {
  const std::string repo = makeRepo("lumacot");
  makeDir(repo + "/src");

  // The ~ is expanded and the trailing slash dropped: Path has no slash and Name is the last
  // segment, here src and not the repository name.
  Result<ResolveProjectResult> sub = ResolveProject("~/Dev/lumacot/src/");
  ASSERT_TRUE(sub.has_value()) << sub.error().text();
  EXPECT_EQ(sub->Query, "~/Dev/lumacot/src/");
  ASSERT_EQ(sub->Candidates.size(), 1u);
  const ProjectCandidate& c = sub->Candidates[0];
  EXPECT_EQ(c.Name, "src");
  EXPECT_EQ(c.Path, repo + "/src");
  EXPECT_EQ(c.CurrentBranch, "main");
  EXPECT_TRUE(c.UsesWorktrees);  // the main checkout counts as a worktree outside the roots
  // For a path query the worktree root is expected to be the queried directory itself.
  EXPECT_EQ(c.WorktreeRoot, repo + "/src");
  EXPECT_EQ(c.WorktreeLayout, "nested");
  EXPECT_EQ(c.WorktreeInfo,
            "Detected 1 linked worktree(s) outside the standard roots; new ticket worktrees will "
            "use ~/Dev/{repo}/{branch}.");

  // An absolute path without ~ resolves too, and the candidate is named after its last segment.
  EXPECT_EQ(ResolveProject(repo).value().Candidates[0].Name, "lumacot");

  Result<ResolveProjectResult> missing = ResolveProject("~/Dev/missing");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().text(), "stat " + dev() + "/missing: No such file or directory");

  // ~/Dev exists but lies in no repository, so git rev-parse's exit status 128 becomes the error.
  Result<ResolveProjectResult> notRepo = ResolveProject("~/Dev/");
  ASSERT_FALSE(notRepo.has_value());
  EXPECT_EQ(notRepo.error().text(),
            "git -C " + dev() + " rev-parse --show-toplevel failed: exit status 128");

  write(dev() + "/file", "");
  // A path to a regular file gets its own error instead of a git failure.
  EXPECT_EQ(ResolveProject("~/Dev/file").error().text(), "not a directory: " + dev() + "/file");
}

TEST_F(ResolveTest, Layouts) {
  struct Case {
    std::string name;
    std::vector<std::string> worktrees;  // relative to ~/Dev
    bool usesWorktrees;
    std::string root;  // relative to ~/Dev
    std::string layout;
    std::string info;
  };
  const std::string dev = this->dev();
  // Each case makes a repository named after the case plus linked worktrees at the listed paths.
  // nest has both worktrees inside the repository. legacy has one under the NAME-worktrees
  // sibling, which selects legacy-sibling and is the only one counted. deep shows a deeper path
  // under that sibling still counts. away has worktrees outside both roots and falls back to
  // nested.
  const Case cases[] = {
      {"plain",
       {},
       false,
       "plain",
       "nested",
       "No existing linked worktrees found; new ticket worktrees will be created under " + dev +
           "/plain."},
      {"nest",
       {"nest/a", "nest/b"},
       true,
       "nest",
       "nested",
       "Detected 2 linked worktree(s) under " + dev +
           "/nest; new ticket worktrees will use ~/Dev/{repo}/{branch}."},
      {"legacy",
       {"legacy-worktrees/a", "legacy/b"},
       true,
       "legacy-worktrees",
       "legacy-sibling",
       "Detected 1 linked worktree(s) under legacy root " + dev +
           "/legacy-worktrees; new ticket worktrees will keep using that root."},
      {"deep",
       {"deep-worktrees/x/y"},
       true,
       "deep-worktrees",
       "legacy-sibling",
       "Detected 1 linked worktree(s) under legacy root " + dev +
           "/deep-worktrees; new ticket worktrees will keep using that root."},
      {"away",
       {"elsewhere/a", "away/sub/b"},
       true,
       "away",
       "nested",
       "Detected 2 linked worktree(s) outside the standard roots; new ticket worktrees will use "
       "~/Dev/{repo}/{branch}."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string repo = makeRepo(c.name);
    int n = 0;
    // Branches are numbered b0, b1 and so on, so each worktree gets a distinct new branch.
    for (const std::string& wt : c.worktrees)
      addWorktree(repo, dev + "/" + wt, "b" + std::to_string(n++));
    Result<ResolveProjectResult> result = ResolveProject(c.name);
    ASSERT_TRUE(result.has_value()) << result.error().text();
    ASSERT_EQ(result->Candidates.size(), 1u);
    const ProjectCandidate& got = result->Candidates[0];
    EXPECT_EQ(got.CurrentBranch, "main");
    EXPECT_EQ(got.UsesWorktrees, c.usesWorktrees);
    EXPECT_EQ(got.WorktreeRoot, dev + "/" + c.root);
    EXPECT_EQ(got.WorktreeLayout, c.layout);
    EXPECT_EQ(got.WorktreeInfo, c.info);
  }
}

TEST_F(ResolveTest, LayoutOfANamedRepositoryUsesTheGivenName) {
  const std::string repo = makeRepo("lumacot");
  addWorktree(repo, dev() + "/luma-worktrees/a", "a");
  // The name is trimmed and the trailing slash on the path ignored: " luma " finds the
  // luma-worktrees sibling holding the worktree added above, while an empty name does not select
  // that root.
  EXPECT_EQ(detectProjectLayout(repo + "/", " luma ").layout, "legacy-sibling");
  EXPECT_EQ(detectProjectLayout(repo, "").layout, "nested");
  // A missing directory yields defaults rather than an error: a nested layout rooted at the path
  // itself, no branch and no worktrees.
  projectLayout none = detectProjectLayout(dev() + "/missing", "");
  EXPECT_EQ(none.layout, "nested");
  EXPECT_EQ(none.worktreeRoot, dev() + "/missing");
  EXPECT_EQ(none.currentBranch, "");
  EXPECT_FALSE(none.usesWorktrees);
}

TEST_F(ResolveTest, JSONFormOfADetachedRepository) {
  const std::string repo = makeRepo("lumacot");
  // With a detached HEAD, CurrentBranch is empty, and the expected JSON then has no current_branch
  // key at all.
  git(repo, {"checkout", "-q", "--detach"});
  Result<ResolveProjectResult> result = ResolveProject("lumacot");
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(
      indentedJSON(*result),
      "{\n"
      "  \"query\": \"lumacot\",\n"
      "  \"candidates\": [\n"
      "    {\n"
      "      \"name\": \"lumacot\",\n"
      "      \"path\": \"" +
          repo +
          "\",\n"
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
          "}");
}

}  // namespace
}  // namespace zindlebot::issuework
