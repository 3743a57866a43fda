// ResolveProject: from a spoken or typed query to candidate repositories under ~/Dev.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "common/text.h"
#include "issuework/git.h"
#include "issuework/issuework.h"
#include "issuework/parallel.h"
#include "issuework/paths.h"
#include "issuework/project_layout.h"

namespace zindlebot::issuework {
namespace {

// Returns the entries other than "." and ".." in byte order, so candidates come out in a stable
// order. A directory that cannot be opened is an error.
Result<std::vector<std::string>> listSortedNames(const std::string& dir) {
  DIR* handle = ::opendir(dir.c_str());
  if (handle == nullptr) return fail(pathError("open", dir, errno));
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(handle)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(handle);
  std::sort(names.begin(), names.end());
  return names;
}

// lstat does not follow links, so a symbolic link to a repository is never a candidate.
bool isRealDirectory(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

struct NameMatch {
  std::string name;
  std::string path;
  bool exact = false;
};

// Matching names come first and git runs only for them: a repository whose name does not
// match could never be a candidate, and git processes are what a scan of ~/Dev costs.
std::vector<NameMatch> matchingDirectories(const std::string& root,
                                           const std::vector<std::string>& names,
                                           std::string_view query) {
  const std::string lowerQuery = toLower(query);
  std::vector<NameMatch> matches;
  for (const std::string& name : names) {
    const bool exact = equalFold(name, query);
    // The substring test is case-insensitive because both sides are lower-cased, so query "Luma"
    // keeps "lumacot". Exactness is decided by equalFold alone.
    if (!exact && toLower(name).find(lowerQuery) == std::string::npos) continue;
    std::string path = joinPath(root, name);
    if (isRealDirectory(path)) matches.push_back({name, std::move(path), exact});
  }
  return matches;
}

Result<ResolveProjectResult> resolveByName(const std::string& query) {
  const std::string root = expandPath("~/Dev");
  Result<std::vector<std::string>> names = listSortedNames(root);
  if (!names) return fail(names.error());
  const std::vector<NameMatch> matches = matchingDirectories(root, *names, query);

  // char rather than bool, so each parallel worker writes its own byte instead of sharing packed
  // bits.
  std::vector<char> isRepo(matches.size(), 0);
  forEachInParallel(matches.size(),
                    [&](size_t i) { isRepo[i] = isGitWorktree(matches[i].path) ? 1 : 0; });
  bool anyExact = false;
  for (size_t i = 0; i < matches.size(); ++i) anyExact |= isRepo[i] && matches[i].exact;
  std::vector<const NameMatch*> chosen;
  for (size_t i = 0; i < matches.size(); ++i) {
    // When any matching repository is exact, only the exact ones stay; otherwise every substring
    // match does. Query "app" with repositories "app" and "app-web" gives just "app".
    if (isRepo[i] && matches[i].exact == anyExact) chosen.push_back(&matches[i]);
  }
  if (chosen.empty()) return fail("no git repo under ~/Dev matches " + quote(query));

  // Slots are sized up front so each worker fills only its own index and the sorted order
  // survives.
  ResolveProjectResult result{query, std::vector<ProjectCandidate>(chosen.size())};
  forEachInParallel(chosen.size(), [&](size_t i) {
    result.Candidates[i] = projectCandidate(chosen[i]->name, chosen[i]->path);
  });
  return result;
}

Result<ResolveProjectResult> resolveByPath(const std::string& query) {
  Result<std::string> dir = cleanExistingDir(query);
  if (!dir) return fail(dir.error());
  // A gitTopLevel failure rejects the directory. On success, the candidate still uses the given
  // directory, not the returned top level.
  if (Result<std::string> top = gitTopLevel(*dir); !top) return fail(top.error());
  return ResolveProjectResult{query, {projectCandidate(baseName(*dir), *dir)}};
}

}  // namespace

Result<ResolveProjectResult> ResolveProject(std::string_view rawQuery) {
  const std::string query(trimSpace(rawQuery));
  if (query.empty()) return fail("project query is required");
  // A slash or a leading tilde means a path; anything else is a name searched under ~/Dev.
  if (query.find('/') != std::string::npos || query.starts_with('~')) return resolveByPath(query);
  return resolveByName(query);
}

}  // namespace zindlebot::issuework
