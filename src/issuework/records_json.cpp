/*
 * Serializes the issue-work result records as JSON objects through json::Writer, one writeJSON
 * overload per record type. The helpers write a key with its string or boolean value, or skip
 * optional strings that are empty. list() writes an array by calling writeJSON on each element, so
 * candidates and sessions nest inside their parent objects.
 */
#include <string>

#include "issuework/issuework.h"

namespace zindlebot::issuework {
namespace {

void member(json::Writer& out, std::string_view key, std::string_view value) {
  out.key(key);
  out.string(value);
}

// An empty value omits the key instead of writing an empty string.
void memberUnlessEmpty(json::Writer& out, std::string_view key, std::string_view value) {
  if (!value.empty()) member(out, key, value);
}

void member(json::Writer& out, std::string_view key, bool value) {
  out.key(key);
  out.boolean(value);
}

// writeJSON is looked up for each Item when the template is instantiated, so the overloads below
// for candidates and sessions are found.
template <class Item>
void list(json::Writer& out, std::string_view key, const std::vector<Item>& items) {
  out.key(key);
  out.beginArray();
  for (const Item& item : items) writeJSON(out, item);
  out.endArray();
}

}  // namespace

void writeJSON(json::Writer& out, const Issue& issue) {
  out.beginObject();
  member(out, "key", issue.Key);
  // Zero stands for no number and leaves the key out. Otherwise the decimal text goes in as a JSON
  // number, not a string.
  if (issue.Number != 0) {
    out.key("number");
    out.value(json::Value::numberText(std::to_string(issue.Number)));
  }
  // The title is written even when empty, unlike the optional text fields after it.
  member(out, "title", issue.Title);
  memberUnlessEmpty(out, "url", issue.URL);
  memberUnlessEmpty(out, "branch_name", issue.BranchName);
  memberUnlessEmpty(out, "description", issue.Description);
  out.endObject();
}

void writeJSON(json::Writer& out, const ProjectCandidate& candidate) {
  out.beginObject();
  member(out, "name", candidate.Name);
  member(out, "path", candidate.Path);
  memberUnlessEmpty(out, "current_branch", candidate.CurrentBranch);
  // uses_worktrees is always written, false included.
  member(out, "uses_worktrees", candidate.UsesWorktrees);
  memberUnlessEmpty(out, "worktree_root", candidate.WorktreeRoot);
  memberUnlessEmpty(out, "worktree_layout", candidate.WorktreeLayout);
  memberUnlessEmpty(out, "worktree_info", candidate.WorktreeInfo);
  out.endObject();
}

void writeJSON(json::Writer& out, const ResolveProjectResult& result) {
  out.beginObject();
  member(out, "query", result.Query);
  list(out, "candidates", result.Candidates);
  out.endObject();
}

void writeJSON(json::Writer& out, const SessionResult& session) {
  out.beginObject();
  member(out, "issue_key", session.IssueKey);
  member(out, "branch_name", session.BranchName);
  member(out, "worktree_path", session.WorktreePath);
  member(out, "session_name", session.SessionName);
  member(out, "attach_command", session.AttachCommand);
  // prompt_sent appears only as true; its absence means no prompt was sent.
  if (session.PromptSent) member(out, "prompt_sent", true);
  memberUnlessEmpty(out, "prompt_error", session.PromptError);
  out.endObject();
}

void writeJSON(json::Writer& out, const StartResult& result) {
  out.beginObject();
  member(out, "project_path", result.ProjectPath);
  member(out, "repo_name", result.RepoName);
  memberUnlessEmpty(out, "current_branch", result.CurrentBranch);
  member(out, "uses_worktrees", result.UsesWorktrees);
  memberUnlessEmpty(out, "worktree_root", result.WorktreeRoot);
  memberUnlessEmpty(out, "worktree_layout", result.WorktreeLayout);
  memberUnlessEmpty(out, "worktree_info", result.WorktreeInfo);
  list(out, "sessions", result.Sessions);
  out.endObject();
}

void writeJSON(json::Writer& out, const FinishResult& result) {
  out.beginObject();
  member(out, "issue_key", result.IssueKey);
  member(out, "message", result.Message);
  memberUnlessEmpty(out, "log_path", result.LogPath);
  out.endObject();
}

}  // namespace zindlebot::issuework
