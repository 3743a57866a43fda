// Finish: the completion message of a ticket and its line in the ticket's feed.
#include "common/text.h"
#include "common/time_text.h"
#include "issuework/issuework.h"
#include "issuework/paths.h"
#include "issuework/worktree.h"

namespace zindlebot::issuework {

// The key is required, but a blank message gets the default text. Only an existing worktree
// directory gets a feed line. An empty, missing or non-directory path still returns the trimmed
// result with LogPath empty.
Result<FinishResult> Finish(std::string_view issueKey, std::string_view message,
                            std::string_view worktreePath) {
  FinishResult result;
  result.IssueKey = trimSpace(issueKey);
  if (result.IssueKey.empty()) return fail("issue_key is required");
  result.Message = trimSpace(message);
  if (result.Message.empty()) result.Message = "Ticket " + result.IssueKey + " is done.";

  const std::string worktree = expandPath(worktreePath);
  if (worktree.empty() || !isDirectory(worktree)) return result;
  // Creating reports/subagents also creates reports, the directory the feed file sits in.
  if (Status made = makeDirs(joinPath(worktree, "reports/subagents")); !made) {
    return fail(made.error());
  }
  const std::string log = feedLogPath(worktree);
  const std::string line = "[" + formatRFC3339(std::chrono::system_clock::now()) +
                           "] dev_linear_finish_ticket: " + result.IssueKey + " " + result.Message +
                           "\n";
  if (Status appended = appendFile(log, line); !appended) return fail(appended.error());
  // LogPath is set only after the append succeeds, so an empty LogPath means no line was written.
  result.LogPath = log;
  return result;
}

}  // namespace zindlebot::issuework
