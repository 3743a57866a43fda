/*
 * Answers questions about a git checkout by running git with -C DIR and reading its output. The
 * private helper puts the directory first, so every query fails with commandOutput's "git -C DIR
 * ... failed" text. gitCommonDir and isGitWorktree start with gitTopLevel, so a directory outside
 * any repository fails there. parseWorktreeList works on text alone and runs no process.
 */
#include "issuework/git.h"

#include <optional>

#include "common/text.h"
#include "issuework/command.h"
#include "issuework/paths.h"

namespace zindlebot::issuework {
namespace {

Result<std::string> git(const std::string& dir, std::vector<std::string> args) {
  // -C and the directory go before the subcommand, where git reads its global options.
  args.insert(args.begin(), {"-C", dir});
  return commandOutput("git", args);
}

}  // namespace

Result<std::string> gitTopLevel(const std::string& dir) {
  Result<std::string> out = git(dir, {"rev-parse", "--show-toplevel"});
  if (!out) return out;
  return cleanPath(trimSpace(*out));
}

Result<std::string> gitCommonDir(const std::string& dir) {
  // Only a failure of this query is used; its path is discarded.
  if (Result<std::string> top = gitTopLevel(dir); !top) return top;
  Result<std::string> out = git(dir, {"rev-parse", "--git-common-dir"});
  if (!out) return out;
  std::string common(trimSpace(*out));
  if (common.starts_with('/')) return cleanPath(common);
  // git gives a relative answer relative to the directory it ran in, which is `dir`, not
  // necessarily the top of the work tree.
  Result<std::string> base = absolutePath(dir);
  if (!base) return base;
  return joinPath(*base, common);
}

Result<std::string> gitCurrentBranch(const std::string& dir) {
  Result<std::string> out = git(dir, {"branch", "--show-current"});
  if (!out) return out;
  std::string branch(trimSpace(*out));
  // git prints nothing for a detached HEAD, so an empty answer becomes an error.
  if (branch.empty()) return fail("worktree " + dir + " is not on a named branch");
  return branch;
}

Result<std::vector<std::string>> gitWorktreeList(const std::string& dir) {
  Result<std::string> out = git(dir, {"worktree", "list", "--porcelain"});
  if (!out) return fail(out.error());
  return parseWorktreeList(*out);
}

std::vector<std::string> parseWorktreeList(std::string_view porcelain) {
  std::vector<std::string> paths;
  std::optional<std::string> open;
  // close records the open entry only when its path is non-empty, so a bare "worktree " line
  // yields nothing.
  auto close = [&] {
    if (open && !open->empty()) paths.push_back(cleanPath(*open));
    open.reset();
  };
  size_t start = 0;
  // The <= lets a last line without a line feed be read; on empty input the loop runs once with an
  // empty line.
  while (start <= porcelain.size()) {
    size_t end = porcelain.find('\n', start);
    if (end == std::string_view::npos) end = porcelain.size();
    std::string_view line = trimSpace(porcelain.substr(start, end - start));
    if (line.starts_with("worktree ")) {
      close();
      open = std::string(trimSpace(line.substr(9)));
    } else if (line.empty()) {
      close();
    }
    start = end + 1;
  }
  close();
  return paths;
}

bool isGitWorktree(const std::string& dir) {
  Result<std::string> top = gitTopLevel(dir);
  if (!top) return false;
  Result<std::string> abs = absolutePath(dir);
  // The two cleaned paths must match exactly. So repo + "/" matches its top, while a subdirectory
  // such as repo/src does not.
  return abs && *top == *abs;
}

bool branchExists(const std::string& project, const std::string& branch) {
  return git(project, {"show-ref", "--verify", "--quiet", "refs/heads/" + branch}).has_value();
}

}  // namespace zindlebot::issuework
