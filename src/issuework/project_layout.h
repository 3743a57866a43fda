#pragma once
/// Where a repository's ticket worktrees go, judged from the worktrees it already has.

#include <string>

#include "issuework/issuework.h"

namespace zindlebot::issuework {

struct projectLayout {
  std::string currentBranch;  ///< empty when detached or unknown
  bool usesWorktrees = false;
  std::string worktreeRoot;
  std::string layout;  ///< "nested" or "legacy-sibling"
  std::string info;
};

/// Never fails: git failures leave the defaults ("nested" under the project itself). A
/// blank `repoName` means the project directory's own name. Existing linked worktrees in
/// the sibling directory REPO-worktrees make it "legacy-sibling"; any others keep "nested".
projectLayout detectProjectLayout(const std::string& projectPath, const std::string& repoName);

/// The candidate for repository directory `path` named `name`, with its layout.
ProjectCandidate projectCandidate(const std::string& name, const std::string& path);

}  // namespace zindlebot::issuework
