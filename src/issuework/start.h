#pragma once
/// Preparing one ticket of a manifest (Start in issuework.h runs it for each).

#include <string>

#include "issuework/issuework.h"

namespace zindlebot::issuework {

/// Chooses branch, worktree directory, session name and attach command for `issue`, and
/// unless `dryRun` creates or reuses the worktree (when `useWorktrees`), writes reports/ and
/// starts the tmux session; with `startImplementation` it then runs the prompt step.
/// Errors: "issue key is required", a branch beginning with "-", and those of the worktree,
/// report and tmux steps.
Result<SessionResult> startIssue(const std::string& project, const std::string& repoName,
                                 const std::string& worktreeRoot, bool useWorktrees,
                                 const Issue& issue, bool dryRun, bool startImplementation,
                                 std::string_view implementationPrompt);

/// "tmux attach -t 'NAME'", with single quotes inside the name escaped for the shell.
std::string attachCommand(const std::string& session);

}  // namespace zindlebot::issuework
