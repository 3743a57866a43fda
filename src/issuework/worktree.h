#pragma once
/// A ticket's git worktree and the report files inside it.

#include <string>

#include "issuework/issuework.h"

namespace zindlebot::issuework {

/// Creates `root`, then reuses the worktree at `worktreePath` when it is a work-tree root of
/// the project's repository on `branch`, or adds it there: on the existing branch, or on a
/// new branch started at the project's HEAD. A non-empty directory that is not such a
/// worktree is refused and left alone. Ends by keeping a nested worktree out of the
/// project's status (ensureNestedWorktreeIgnored).
Status ensureWorktree(const std::string& project, const std::string& root,
                      const std::string& worktreePath, const std::string& branch);

/// Requires that `worktreePath` is the top of a work tree of the project's repository with
/// `branch` checked out.
Status validateExistingWorktree(const std::string& project, const std::string& worktreePath,
                                const std::string& branch);

/// When the worktree root is the project itself, adds "/REL/" for the worktree to the
/// repository's info/exclude unless a line already holds it. Does nothing for other roots.
Status ensureNestedWorktreeIgnored(const std::string& project, const std::string& root,
                                   const std::string& worktreePath);

/// Creates reports/subagents/ and an empty reports/CONVO_FEED.log when missing (never
/// truncating it), and writes reports/issue.json with `issue` as it is.
Status ensureReports(const std::string& worktreePath, const Issue& issue);

/// reports/CONVO_FEED.log in `worktreePath`: the ticket's feed, which start, prompt and
/// finish lines are appended to.
std::string feedLogPath(const std::string& worktreePath);

}  // namespace zindlebot::issuework
