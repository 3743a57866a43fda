/*
 * Turns a manifest into tmux sessions, one per ticket. Start validates the manifest and project
 * path, settles the repository name and the worktree layout or override root, then calls
 * startIssue for each issue in order. It stops at the first failure, leaving earlier tickets
 * prepared. startIssue derives the branch, worktree path, session name and attach command and
 * returns them as they are for a dry run. Otherwise it creates the worktree, the reports and the
 * tmux session in that order, each using the directory of the step before. A successful real run
 * ends with a tmux-resurrect save whose outcome is ignored.
 */
#include "issuework/start.h"

#include "common/text.h"
#include "issuework/codex_prompt.h"
#include "issuework/git.h"
#include "issuework/names.h"
#include "issuework/paths.h"
#include "issuework/project_layout.h"
#include "issuework/tmux.h"
#include "issuework/worktree.h"

namespace zindlebot::issuework {

// Single quotes stop the shell from expanding anything inside them. Each embedded quote is closed,
// escaped and reopened, so it's becomes 'it'\''s'.
std::string attachCommand(const std::string& session) {
  std::string quoted = "'";
  for (char c : session) {
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return "tmux attach -t " + quoted + "'";
}

Result<SessionResult> startIssue(const std::string& project, const std::string& repoName,
                                 const std::string& worktreeRoot, bool useWorktrees,
                                 const Issue& issue, bool dryRun, bool startImplementation,
                                 std::string_view implementationPrompt) {
  const std::string key(trimSpace(issue.Key));
  if (key.empty()) return fail("issue key is required");
  std::string branch(trimSpace(issue.BranchName));
  // Without a usable branch one is derived from the issue; the tests expect LUMA-1 with title One
  // to give luma-1-one.
  if (branch.empty()) branch = fallbackBranchName(issue);
  // git would read such a name as an option of "worktree add"; git itself never accepts one
  // as a branch name, so refusing it loses nothing.
  if (useWorktrees && branch.starts_with('-')) {
    return fail("invalid branch name " + quote(branch) + ": must not begin with \"-\"");
  }

  SessionResult session;
  session.IssueKey = key;
  session.BranchName = branch;
  // safePathSegment keeps the directory to one segment under the root, so dev/luma-123 becomes
  // dev-luma-123, while BranchName keeps the original. Without worktrees the project directory
  // itself is used.
  session.WorktreePath = useWorktrees ? joinPath(worktreeRoot, safePathSegment(branch)) : project;
  // The session name joins repository name and key and is made safe for tmux; Luma Cot with LUMA-3
  // gives Luma-Cot-LUMA-3.
  session.SessionName = safeSessionName(repoName + "-" + key);
  session.AttachCommand = attachCommand(session.SessionName);
  // A dry run returns the planned names before anything on disk or in tmux is touched.
  if (dryRun) return session;

  if (useWorktrees) {
    if (Status ready = ensureWorktree(project, worktreeRoot, session.WorktreePath, branch);
        !ready) {
      return fail(ready.error());
    }
  }
  // The reports go into the working directory chosen above. That directory must exist by now, so
  // this step comes after the worktree step.
  if (Status reports = ensureReports(session.WorktreePath, issue); !reports) {
    return fail(reports.error());
  }
  if (Status tmux = ensureTmuxSession(session.SessionName, session.WorktreePath); !tmux) {
    return fail(tmux.error());
  }
  if (startImplementation) {
    // The step receives session, and the tests read PromptSent from it. Nothing here turns its
    // outcome into a failure.
    runPromptStep(session, session.WorktreePath, repoName, implementationPrompt, issue);
  }
  return session;
}

Result<StartResult> Start(const Manifest& manifest, bool dryRun, bool startImplementation,
                          std::string_view implementationPrompt) {
  // This is checked before the path, so an empty manifest is refused even when its path is bad.
  if (manifest.Issues.empty()) return fail("manifest must contain at least one issue");
  Result<std::string> project = cleanExistingDir(manifest.ProjectPath);
  if (!project) return fail(project.error());
  Result<std::string> top = gitTopLevel(*project);
  if (!top) return fail(top.error());
  // The cleaned path must equal git's top level. This refuses subdirectories, and also paths
  // through a symbolic link, whose unresolved form is kept here.
  if (*top != *project) {
    return fail("project_path must be the git repo root: got " + *project + ", repo root is " +
                *top);
  }
  std::string repoName(trimSpace(manifest.RepoName));
  // A blank repository name falls back to the last segment of the project directory.
  if (repoName.empty()) repoName = baseName(*project);
  const bool useWorktrees = manifest.UseWorktrees.value_or(true);
  // Without worktrees every ticket would share the one project directory, so only one issue is
  // allowed.
  if (!useWorktrees && manifest.Issues.size() > 1) return fail("multiple issues require worktrees");

  // Layout is detected even with worktrees off, because CurrentBranch comes from it.
  projectLayout layout = detectProjectLayout(*project, repoName);
  if (std::string override = expandPath(manifest.WorktreeRoot); !override.empty()) {
    // A relative root is taken from the current directory, for creating it and for git
    // alike; an absolute worktree path also can never be read as a git option.
    Result<std::string> root = absolutePath(override);
    if (!root) return fail(root.error());
    layout.worktreeRoot = *root;
    layout.layout = "custom";
    layout.info = "Using manifest worktree_root override: " + override;
  }

  StartResult result;
  result.ProjectPath = *project;
  result.RepoName = repoName;
  result.CurrentBranch = layout.currentBranch;
  result.UsesWorktrees = useWorktrees;
  // With worktrees off, WorktreeRoot stays empty, and startIssue then ignores the root.
  if (useWorktrees) {
    result.WorktreeRoot = layout.worktreeRoot;
    result.WorktreeLayout = layout.layout;
    result.WorktreeInfo = layout.info;
  } else {
    result.WorktreeLayout = "single";
    result.WorktreeInfo =
        "Worktrees are disabled for this manifest; the ticket will use the project path "
        "directly.";
  }

  for (const Issue& issue : manifest.Issues) {
    Result<SessionResult> session =
        startIssue(*project, repoName, result.WorktreeRoot, useWorktrees, issue, dryRun,
                   startImplementation, implementationPrompt);
    if (!session) return fail(session.error());
    result.Sessions.push_back(std::move(*session));
  }
  if (!dryRun) (void)tmuxResurrectSave();  // a failed save only means tmux state is not kept
  return result;
}

}  // namespace zindlebot::issuework
