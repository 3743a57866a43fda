/*
 * Prepares a ticket's git worktree and its report files by running git and touching the
 * filesystem. ensureWorktree either checks an existing worktree with validateExistingWorktree or
 * adds a new one. It refuses a non-empty plain directory and always finishes with
 * ensureNestedWorktreeIgnored. That step hides a worktree placed inside the project by appending
 * to the repository's shared info/exclude, using hasLine to avoid duplicates. ensureReports and
 * feedLogPath lay out the reports directory inside the worktree.
 */
#include "issuework/worktree.h"

#include <dirent.h>

#include <cerrno>

#include "common/text.h"
#include "issuework/command.h"
#include "issuework/git.h"
#include "issuework/paths.h"

namespace zindlebot::issuework {
namespace {

// Returns false at the first entry other than "." and "..". A directory that cannot be opened is
// an error carrying errno, not "empty". The handle is closed on every path after it opens.
Result<bool> directoryIsEmpty(const std::string& dir) {
  DIR* handle = ::opendir(dir.c_str());
  if (handle == nullptr) return fail(pathError("open", dir, errno));
  bool empty = true;
  while (const dirent* entry = ::readdir(handle)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") {
      empty = false;
      break;
    }
  }
  ::closedir(handle);
  return empty;
}

// Each line is compared after trimming, including a last line with no newline. Because the loop
// runs while start <= size, "a\n" checks "a" and then "". Example: "  /luma-1/  " matches
// "/luma-1/".
bool hasLine(std::string_view content, std::string_view wanted) {
  size_t start = 0;
  while (start <= content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    if (trimSpace(content.substr(start, end - start)) == wanted) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

Status ensureWorktree(const std::string& project, const std::string& root,
                      const std::string& worktreePath, const std::string& branch) {
  // The root is created even when the worktree already exists, and creation must succeed before
  // anything else runs.
  if (Status made = makeDirs(root); !made) return made;
  if (isGitWorktree(worktreePath)) {
    if (Status valid = validateExistingWorktree(project, worktreePath, branch); !valid) {
      return valid;
    }
  } else {
    // git can add a worktree into an empty existing directory, so only a directory with entries is
    // refused. The refusal comes before any branch is created.
    if (isDirectory(worktreePath)) {
      Result<bool> empty = directoryIsEmpty(worktreePath);
      if (!empty) return fail(empty.error());
      if (!*empty) return fail("worktree path exists and is not empty: " + worktreePath);
    }
    // An existing branch is checked out as is. Otherwise -b starts a new branch at the project's
    // current HEAD, whatever branch the project has checked out.
    Status added = branchExists(project, branch)
                       ? runCommand("git", {"-C", project, "worktree", "add", worktreePath, branch})
                       : runCommand("git", {"-C", project, "worktree", "add", "-b", branch,
                                            worktreePath, "HEAD"});
    if (!added) return added;
  }
  // Runs for reused worktrees too, so an entry removed by hand comes back.
  return ensureNestedWorktreeIgnored(project, root, worktreePath);
}

Status validateExistingWorktree(const std::string& project, const std::string& worktreePath,
                                const std::string& branch) {
  // The checks run in order: the path must be a work-tree top, then share the project's common git
  // dir, then be on `branch`. A subdirectory fails the first check, and a separate repository
  // fails the second.
  Result<std::string> top = gitTopLevel(worktreePath);
  if (!top) return fail(top.error());
  Result<std::string> abs = absolutePath(worktreePath);
  if (!abs) return fail(abs.error());
  if (*top != *abs) {
    return fail("existing worktree path is not its git root: got " + worktreePath +
                ", git root is " + *top);
  }
  Result<std::string> projectCommon = gitCommonDir(project);
  if (!projectCommon) return fail(projectCommon.error());
  Result<std::string> worktreeCommon = gitCommonDir(worktreePath);
  if (!worktreeCommon) return fail(worktreeCommon.error());
  if (*worktreeCommon != *projectCommon) {
    return fail("existing worktree " + worktreePath + " belongs to " + *worktreeCommon +
                ", expected " + *projectCommon);
  }
  Result<std::string> current = gitCurrentBranch(worktreePath);
  // A detached HEAD fails here with gitCurrentBranch's own error.
  if (!current) return fail(current.error());
  if (*current != branch) {
    return fail("existing worktree " + worktreePath + " is on branch " + quote(*current) +
                ", expected " + quote(branch));
  }
  return {};
}

Status ensureNestedWorktreeIgnored(const std::string& project, const std::string& root,
                                   const std::string& worktreePath) {
  // cleanPath makes "repo/" and "repo" compare equal.
  if (cleanPath(root) != cleanPath(project)) return {};
  Result<std::string> rel = relativePath(project, worktreePath);
  // No entry is written when the relative path cannot be computed, names the project itself ("."),
  // leaves it (".."), or is absolute.
  if (!rel || *rel == "." || rel->starts_with("..") || rel->starts_with('/')) return {};
  Result<std::string> common = gitCommonDir(project);
  if (!common) return fail(common.error());
  // The common dir's info/exclude is shared by every worktree of the repository; its parent may be
  // missing, so it is created first.
  const std::string exclude = joinPath(*common, "info/exclude");
  if (Status made = makeDirs(parentDir(exclude)); !made) return made;
  // The leading slash anchors the pattern at the repository root, and the trailing slash limits it
  // to a directory. Example: "luma-1" becomes "/luma-1/".
  const std::string entry = "/" + *rel + "/";
  // An unreadable or missing file is treated as empty, and appendFile then creates it.
  const std::string content = readFile(exclude).value_or("");
  if (hasLine(content, entry)) return {};
  // Keeps the new entry on its own line. Example: content "*.o" gets "\n/luma-1/\n" appended.
  std::string addition = content.empty() || content.ends_with('\n') ? "" : "\n";
  addition += entry + "\n";
  return appendFile(exclude, addition);
}

Status ensureReports(const std::string& worktreePath, const Issue& issue) {
  const std::string reports = joinPath(worktreePath, "reports");
  if (Status made = makeDirs(joinPath(reports, "subagents")); !made) return made;
  // Appending nothing creates the log when it is missing and leaves existing lines untouched.
  if (Status feed = appendFile(feedLogPath(worktreePath), ""); !feed) return feed;
  // issue.json is rewritten on every call, so it always reflects the latest `issue`.
  return writeFile(joinPath(reports, "issue.json"), indentedJSON(issue) + "\n");
}

std::string feedLogPath(const std::string& worktreePath) {
  return joinPath(worktreePath, "reports/CONVO_FEED.log");
}

}  // namespace zindlebot::issuework
