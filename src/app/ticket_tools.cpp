#include "app/ticket_tools.h"

#include <cstdint>
#include <optional>
#include <system_error>
#include <thread>

#include "app/bridge/policy.h"
#include "common/text.h"
#include "issuework/issuework.h"
#include "issuework/paths.h"
#include "linear/client.h"

namespace zindlebot::app {
namespace {

// Ticket numbers arrive as 64-bit floats; the fraction is cut off. Below 1 nothing is left
// of a ticket number, and from 2^63 on no 64-bit integer can hold it.
std::optional<int64_t> ticketNumber(const ToolArguments& args) {
  std::optional<double> number = numberArgument(args, "number");
  if (!number || !(*number >= 1) || *number >= 0x1p63) return std::nullopt;
  return static_cast<int64_t>(*number);
}

issuework::Issue ticketFromLinear(const linear::Issue& issue) {
  issuework::Issue ticket;
  ticket.Key = issue.Identifier;
  ticket.Number = issue.Number;
  ticket.Title = issue.Title;
  ticket.URL = issue.URL;
  ticket.BranchName = issue.BranchName;
  ticket.Description = issue.Description;
  return ticket;
}

// The prompt waits up to a minute for Codex, far longer than a voice assistant waits for an
// answer, so it runs on a thread of its own that outlives the call. Whatever happens there
// goes only to the ticket's feed log: the caller has had its answer already.
void queuePrompt(const issuework::SessionResult& session, const std::string& repoName,
                 const std::string& prompt, const issuework::Issue& ticket) {
  auto task = [session = session.SessionName, worktree = session.WorktreePath, repoName, prompt,
               ticket] {
    Status sent = issuework::PromptForIssue(session, worktree, repoName, prompt, ticket);
    (void)issuework::AppendPromptError(worktree, ticket.Key, session, sent);
  };
  try {
    std::thread(task).detach();
  } catch (const std::system_error& e) {
    Status notStarted = fail(std::string("start prompt task: ") + e.what());
    (void)issuework::AppendPromptError(session.WorktreePath, ticket.Key, session.SessionName,
                                       notStarted);
  }
}

std::string startReply(const issuework::Issue& ticket, const issuework::StartResult& started,
                       const issuework::SessionResult& session, std::string_view promptNote) {
  const std::string repoInfo = "Repo branch: " + started.CurrentBranch +
                               ". Worktree layout: " + started.WorktreeLayout + ". " +
                               std::string(trimSpace(started.WorktreeInfo));
  return "Prepared " + ticket.Key + " with Linear data. Title: " + ticket.Title +
         ". Repo info: " + repoInfo + " Worktree: " + session.WorktreePath +
         ". tmux session: " + session.SessionName + ". " + std::string(promptNote) +
         " Attach with: " + session.AttachCommand;
}

// A feed line may only be written inside ~/Dev: the worktree path comes from the caller,
// who may be a voice assistant in the cloud. Any other path counts as no worktree.
std::string worktreeForFeed(std::string_view worktreePath) {
  const std::string root = issuework::expandPath("~/Dev");
  std::string expanded = issuework::expandPath(worktreePath);
  if (!root.starts_with('/') || !issuework::pathWithin(expanded, root)) return "";
  return expanded;
}

}  // namespace

std::string defaultRepoForTeam(std::string_view team) {
  const std::string key = toUpper(trimSpace(team));
  if (key == "LUMA") return "lumacot";
  return toLower(key);
}

Result<linear::Issue> getLinearIssue(std::string_view key) {
  Result<linear::Client> client = linear::NewFromSecretStore();
  if (!client) return fail(client.error());
  return client->GetIssue(key);
}

Result<std::string> startTicketWork(const ToolArguments& args) {
  const std::string team = toUpper(trimSpace(stringArgument(args, "team").value_or("")));
  if (team.empty()) return fail("team is required");
  const std::optional<int64_t> number = ticketNumber(args);
  if (!number) return fail("number is required");

  std::string query(trimSpace(stringArgument(args, "repo").value_or("")));
  if (query.empty()) {
    // A team key is a short name; one that reads as a path would lead the resolution to a
    // directory outside ~/Dev.
    if (bridge::bridgeProjectValueIsPath(json::Value(team))) {
      return fail("team " + team + " is not a Linear team key");
    }
    query = defaultRepoForTeam(team);
  }
  Result<issuework::ResolveProjectResult> resolved = issuework::ResolveProject(query);
  if (!resolved) return fail(resolved.error());
  if (resolved->Candidates.size() != 1) {
    return fail("team " + team +
                " maps to an ambiguous repo; candidates: " + issuework::indentedJSON(*resolved));
  }
  const issuework::ProjectCandidate& project = resolved->Candidates.front();

  Result<linear::Issue> issue = getLinearIssue(team + "-" + std::to_string(*number));
  if (!issue) return fail(issue.error());
  const issuework::Issue ticket = ticketFromLinear(*issue);

  issuework::Manifest manifest;
  manifest.ProjectPath = project.Path;
  manifest.RepoName = project.Name;
  manifest.Issues = {ticket};
  manifest.UseWorktrees = true;

  const bool startImplementation = boolArgument(args, "start_implementation").value_or(true);
  const std::string prompt = stringArgument(args, "implementation_prompt").value_or("");
  const bool dryRun = boolArgument(args, "dry_run").value_or(false);

  Result<issuework::StartResult> started = issuework::Start(manifest, dryRun, false, "");
  if (!started) return fail(started.error());
  const issuework::SessionResult& session = started->Sessions.front();  // one per ticket

  std::string_view promptNote;
  if (dryRun) {
    promptNote = "Dry run only; implementation prompt was not sent.";
  } else if (!startImplementation) {
    promptNote = "Implementation prompt was not requested.";
  } else {
    queuePrompt(session, project.Name, prompt, ticket);
    promptNote = "Implementation prompt was queued for Codex.";
  }
  return startReply(ticket, *started, session, promptNote);
}

Result<std::string> resolveProject(const ToolArguments& args) {
  Result<issuework::ResolveProjectResult> resolved =
      issuework::ResolveProject(stringArgument(args, "query").value_or(""));
  if (!resolved) return fail(resolved.error());
  return issuework::indentedJSON(*resolved);
}

Result<std::string> finishIssue(const ToolArguments& args) {
  Result<issuework::FinishResult> finished = issuework::Finish(
      stringArgument(args, "issue_key").value_or(""), stringArgument(args, "message").value_or(""),
      worktreeForFeed(stringArgument(args, "worktree_path").value_or("")));
  if (!finished) return fail(finished.error());
  if (finished->LogPath.empty()) return finished->Message;
  return finished->Message + " Log: " + finished->LogPath;
}

}  // namespace zindlebot::app
