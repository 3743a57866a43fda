/*
 * Chooses where a repository's new ticket worktrees go, based on the linked worktrees git already
 * lists, and copies the outcome into a ProjectCandidate. detectProjectLayout fills in the nested
 * default first, so any git failure still returns usable values. It then sorts each non-main
 * worktree as nested, inside the sibling NAME-worktrees root, or elsewhere. Only the sibling kind
 * changes the root.
 */
#include "issuework/project_layout.h"

#include "common/text.h"
#include "issuework/git.h"
#include "issuework/paths.h"

namespace zindlebot::issuework {

projectLayout detectProjectLayout(const std::string& projectPath, const std::string& repoName) {
  const std::string project = cleanPath(projectPath);
  std::string name(trimSpace(repoName));
  if (name.empty()) name = baseName(project);

  projectLayout layout;
  layout.worktreeRoot = project;
  layout.layout = "nested";
  layout.info = "No existing linked worktrees found; new ticket worktrees will be created under " +
                project + ".";
  if (Result<std::string> branch = gitCurrentBranch(project)) layout.currentBranch = *branch;

  Result<std::vector<std::string>> worktrees = gitWorktreeList(project);
  if (!worktrees) return layout;
  // For project "/home/u/Dev/app" named "app", this is "/home/u/Dev/app-worktrees".
  const std::string legacyRoot = joinPath(parentDir(project), name + "-worktrees");
  int nested = 0;
  int legacy = 0;
  int outside = 0;
  for (const std::string& path : *worktrees) {
    if (path == project) continue;
    layout.usesWorktrees = true;
    // Nested means a direct child of the project; a deeper path falls through to the other two
    // tests.
    if (parentDir(path) == project) {
      ++nested;
    } else if (pathWithin(path, legacyRoot)) {
      ++legacy;
    } else {
      ++outside;
    }
  }

  // Legacy wins even when nested worktrees also exist, so a single sibling worktree moves the
  // whole root.
  if (legacy > 0) {
    layout.worktreeRoot = legacyRoot;
    layout.layout = "legacy-sibling";
    layout.info = "Detected " + std::to_string(legacy) + " linked worktree(s) under legacy root " +
                  legacyRoot + "; new ticket worktrees will keep using that root.";
  } else if (nested > 0) {
    layout.info = "Detected " + std::to_string(nested) + " linked worktree(s) under " + project +
                  "; new ticket worktrees will use ~/Dev/{repo}/{branch}.";
  } else if (outside > 0) {
    layout.info = "Detected " + std::to_string(outside) +
                  " linked worktree(s) outside the standard roots; new ticket worktrees will use "
                  "~/Dev/{repo}/{branch}.";
  }
  return layout;
}

ProjectCandidate projectCandidate(const std::string& name, const std::string& path) {
  projectLayout layout = detectProjectLayout(path, name);
  ProjectCandidate candidate;
  candidate.Name = name;
  candidate.Path = path;
  candidate.CurrentBranch = std::move(layout.currentBranch);
  candidate.UsesWorktrees = layout.usesWorktrees;
  candidate.WorktreeRoot = std::move(layout.worktreeRoot);
  candidate.WorktreeLayout = std::move(layout.layout);
  candidate.WorktreeInfo = std::move(layout.info);
  return candidate;
}

}  // namespace zindlebot::issuework
