#pragma once
/// The ticket workflow: finding a repository under ~/Dev, preparing worktrees, report files
/// and tmux sessions for tickets, typing the implementation prompt into Codex, and
/// recording completion messages. Every function may run on several threads at once.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"

namespace zindlebot::issuework {

/// One ticket: an entry of a manifest, the content of reports/issue.json and the input of
/// the implementation prompt.
struct Issue {
  std::string Key;  ///< e.g. LUMA-123; required
  int64_t Number = 0;
  std::string Title;
  std::string URL;
  std::string BranchName;  ///< suggested by the tracker; blank means one is derived
  std::string Description;
};

/// A repository found for a query, and where its ticket worktrees go.
struct ProjectCandidate {
  std::string Name;            ///< the directory's own name
  std::string Path;            ///< absolute, cleaned
  std::string CurrentBranch;   ///< empty when detached or unknown
  bool UsesWorktrees = false;  ///< it has a linked worktree besides this directory
  std::string WorktreeRoot;
  std::string WorktreeLayout;  ///< "nested" or "legacy-sibling"
  std::string WorktreeInfo;    ///< one speakable sentence about the layout
};

struct ResolveProjectResult {
  std::string Query;                         ///< trimmed
  std::vector<ProjectCandidate> Candidates;  ///< at least one
};

/// What to prepare: one repository and its tickets.
struct Manifest {
  std::string ProjectPath;  ///< the repository's work-tree root; "~" forms allowed
  std::string RepoName;     ///< blank: the last element of the project path
  std::vector<Issue> Issues;
  std::string WorktreeRoot;          ///< overrides where ticket worktrees go; "~" forms allowed
  std::optional<bool> UseWorktrees;  ///< absent means true
};

/// One prepared (or, in a dry run, planned) ticket.
struct SessionResult {
  std::string IssueKey;
  std::string BranchName;
  std::string WorktreePath;
  std::string SessionName;
  std::string AttachCommand;  ///< a shell command that attaches to the tmux session
  bool PromptSent = false;
  std::string PromptError;
};

struct StartResult {
  std::string ProjectPath;
  std::string RepoName;
  std::string CurrentBranch;
  bool UsesWorktrees = false;  ///< the manifest's setting, not whether worktrees exist
  std::string WorktreeRoot;    ///< empty when worktrees are disabled
  std::string WorktreeLayout;  ///< "nested", "legacy-sibling", "custom" or "single"
  std::string WorktreeInfo;
  std::vector<SessionResult> Sessions;  ///< in manifest order
};

struct FinishResult {
  std::string IssueKey;
  std::string Message;
  std::string LogPath;  ///< the feed file written to; empty when none was
};

/// Finds repositories for a spoken or typed query. A query containing "/" or beginning with
/// "~" names a directory (a subdirectory of a repository is accepted as it is); any other
/// query is matched against the names of the repositories directly under ~/Dev, exact
/// matches (ignoring case) winning over names that merely contain the query.
/// Errors: "project query is required", "no git repo under ~/Dev matches \"QUERY\"", and
/// those of the path checks and git.
Result<ResolveProjectResult> ResolveProject(std::string_view query);

/// Reads a manifest from a JSON file ("~" forms allowed). Fields are not validated here.
Result<Manifest> LoadManifest(std::string_view path);

/// Prepares every ticket of `manifest` in order: chooses branch, worktree and tmux session,
/// and unless `dryRun` creates or reuses the worktree, writes reports/ and starts the
/// session. With `startImplementation` it also types `implementationPrompt` (blank: the
/// default prompt) into Codex, recording failures in the session result rather than failing.
/// The first error ends the run; what earlier tickets created stays.
Result<StartResult> Start(const Manifest& manifest, bool dryRun, bool startImplementation,
                          std::string_view implementationPrompt);

/// Records a completion message. With an existing worktree directory it appends a line to
/// its reports/CONVO_FEED.log. Error: "issue_key is required".
Result<FinishResult> Finish(std::string_view issueKey, std::string_view message,
                            std::string_view worktreePath);

/// How long to wait for Codex to show its input prompt, and how often to look.
struct CodexWait {
  std::chrono::milliseconds timeout = std::chrono::seconds(60);
  std::chrono::milliseconds poll = std::chrono::milliseconds(500);
};

/// Waits for Codex in `session` to take input, then types `prompt` (blank: the default
/// implementation prompt for `repoName` and `issue`) and submits it. When `worktreePath` is
/// not empty, a success is recorded in its reports/CONVO_FEED.log; a failure is only
/// returned (see AppendPromptError). Blocks for up to `wait.timeout`.
Status PromptForIssue(const std::string& session, const std::string& worktreePath,
                      const std::string& repoName, std::string_view prompt, const Issue& issue,
                      const CodexWait& wait = {});

/// Records a failed prompt in the worktree's reports/CONVO_FEED.log. Does nothing when
/// `outcome` is a success or the worktree path is blank.
Status AppendPromptError(const std::string& worktreePath, std::string_view issueKey,
                         const std::string& session, const Status& outcome);

/// JSON forms of the records: members in declared order, optional members left out as the
/// workflow's file and tool formats require.
void writeJSON(json::Writer& out, const Issue& issue);
void writeJSON(json::Writer& out, const ProjectCandidate& candidate);
void writeJSON(json::Writer& out, const ResolveProjectResult& result);
void writeJSON(json::Writer& out, const SessionResult& session);
void writeJSON(json::Writer& out, const StartResult& result);
void writeJSON(json::Writer& out, const FinishResult& result);

/// A record as JSON indented by two spaces per level, without a final line feed.
template <class Record>
std::string indentedJSON(const Record& record) {
  json::Writer out(true);
  writeJSON(out, record);
  return out.take();
}

}  // namespace zindlebot::issuework
