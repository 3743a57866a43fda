#pragma once
/// The command-line tasks of the ticket workflow: `resolve`, `start` and `finish`. Each
/// prints its result as indented JSON on standard output; any failure ends the process
/// with the error's text on standard error and exit status 1.

#include <string>
#include <vector>

namespace zindlebot::app {

/// `resolve --project QUERY`: the repositories under ~/Dev that match.
void resolve(const std::vector<std::string>& args);

/// `start --manifest FILE [--dry-run]`: prepares (or plans) the manifest's worktrees,
/// report files and tmux sessions, then prints one "Attach with: ..." line per session on
/// standard error. Never sends a prompt to Codex.
void startIssueWorkCommand(const std::vector<std::string>& args);

/// `finish --issue KEY [--message TEXT] [--worktree PATH]`: records a completion message.
void finishIssueWork(const std::vector<std::string>& args);

}  // namespace zindlebot::app
