#pragma once
/// Read-only git queries on a directory. Each runs `git -C DIR ...`, so the directory is
/// never taken as an option, whatever its name.

#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"

namespace zindlebot::issuework {

/// The top directory of the work tree containing `dir`, cleaned.
Result<std::string> gitTopLevel(const std::string& dir);

/// The repository's common git directory, absolute and cleaned: ".git" of the main checkout
/// for the checkout and for every linked worktree alike.
Result<std::string> gitCommonDir(const std::string& dir);

/// The branch checked out in `dir`. A detached HEAD is the error
/// "worktree DIR is not on a named branch".
Result<std::string> gitCurrentBranch(const std::string& dir);

/// Worktree paths in the order git lists them, the main checkout first, each cleaned.
Result<std::vector<std::string>> gitWorktreeList(const std::string& dir);

/// Reads the paths out of `git worktree list --porcelain` output.
std::vector<std::string> parseWorktreeList(std::string_view porcelain);

/// True exactly when `dir` is the top directory of a main checkout or a linked worktree;
/// false for subdirectories, non-repositories and any git failure.
bool isGitWorktree(const std::string& dir);

/// True when refs/heads/BRANCH exists in the repository of `project`.
bool branchExists(const std::string& project, const std::string& branch);

}  // namespace zindlebot::issuework
