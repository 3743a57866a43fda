#pragma once
/// The MCP handlers of the voice-friendly ticket workflow: preparing a Linear ticket,
/// finding a repository under ~/Dev and recording a completion message. Each answers with
/// one text meant to be read aloud. They keep nothing between calls and may run at the same
/// time as each other, as themselves and as earlier starts' prompt tasks.

#include <string>
#include <string_view>

#include "common/error.h"
#include "common/tool_args.h"
#include "linear/records.h"

namespace zindlebot::app {

/// `dev_linear_start_ticket`: resolves the repository ("repo", or the team's default one),
/// fetches the ticket TEAM-NUMBER from Linear and prepares (or with "dry_run" only plans)
/// its worktree, reports/ files and tmux session. Unless it is a dry run or
/// "start_implementation" is false, a detached task then waits for Codex and types the
/// implementation prompt; the reply does not wait for it, and the task's outcome is written
/// only to the ticket's reports/CONVO_FEED.log, never to standard output.
/// Arguments of the wrong JSON type count as missing ("start_implementation" then counts as
/// true). Errors: "team is required", "number is required" (also for numbers below 1 and
/// numbers no 64-bit integer can hold), "team KEY is not a Linear team key" (a path-like
/// team used to find the repository), "team KEY maps to an ambiguous repo; candidates: "
/// with the indented resolution, and those of resolution, Linear and the start, unchanged.
Result<std::string> startTicketWork(const ToolArguments& args);

/// `dev_project_resolve`: the resolution of "query" as JSON indented by two spaces per
/// level. Errors of the resolution are returned unchanged ("project query is required" for
/// a blank or missing query).
Result<std::string> resolveProject(const ToolArguments& args);

/// `dev_linear_finish_ticket`: the completion message of "issue_key" ("message", or "Ticket
/// KEY is done."), followed by " Log: PATH" when a line went into the feed of
/// "worktree_path". A worktree path that is missing, not a directory, or outside ~/Dev gets
/// no line. Error: "issue_key is required".
Result<std::string> finishIssue(const ToolArguments& args);

/// Fetches one Linear issue by identifier with the API key stored in the Secret Service.
/// Errors of the key lookup and of Linear are returned unchanged.
Result<linear::Issue> getLinearIssue(std::string_view key);

/// The repository query of a Linear team: "lumacot" for LUMA, otherwise the key itself
/// lower-cased (after trimming; case is compared after upper-casing).
std::string defaultRepoForTeam(std::string_view team);

}  // namespace zindlebot::app
