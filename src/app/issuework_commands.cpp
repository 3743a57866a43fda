/*
 * Each command parses its flags, calls one issue-work operation, exits with the error's text on
 * failure and otherwise prints the result as indented JSON through printLineOrExit, which ends the
 * process if that output cannot be written.
 */
#include "app/issuework_commands.h"

#include <cstdio>
#include <cstdlib>

#include "app/command_output.h"
#include "common/flags.h"
#include "common/log.h"
#include "issuework/issuework.h"

namespace zindlebot::app {
namespace {

// The record as JSON indented by two spaces per level, and a line feed.
template <class Record>
void printPrettyJSON(const Record& record) {
  printLineOrExit(issuework::indentedJSON(record));
}

}  // namespace

void resolve(const std::vector<std::string>& args) {
  FlagSet flags("resolve");
  std::string project;
  flags.stringFlag("project", &project, "", "project name or path");
  flags.parseOrExit(args);
  // An empty --project is passed on as it is; what it matches is left to ResolveProject.
  Result<issuework::ResolveProjectResult> result = issuework::ResolveProject(project);
  if (!result) exitWithError(result.error().text());
  printPrettyJSON(*result);
}

void startIssueWorkCommand(const std::vector<std::string>& args) {
  FlagSet flags("start");
  std::string manifestPath;
  bool dryRun = false;
  flags.stringFlag("manifest", &manifestPath, "", "path to issue-work manifest JSON");
  flags.boolFlag("dry-run", &dryRun, false,
                 "validate and print planned sessions without changing git or tmux");
  flags.parseOrExit(args);
  // The manifest path is checked here, before any file is read.
  if (manifestPath.empty()) exitWithError("missing --manifest");
  Result<issuework::Manifest> manifest = issuework::LoadManifest(manifestPath);
  if (!manifest) exitWithError(manifest.error().text());
  Result<issuework::StartResult> result = issuework::Start(*manifest, dryRun, false, "");
  if (!result) exitWithError(result.error().text());
  printPrettyJSON(*result);
  // The hints come after the JSON and go through logLine to standard error, so standard output
  // carries only the JSON.
  for (const issuework::SessionResult& session : result->Sessions) {
    logLine("Attach with: " + session.AttachCommand);
  }
}

void finishIssueWork(const std::vector<std::string>& args) {
  FlagSet flags("finish");
  std::string issue;
  std::string message;
  std::string worktree;
  flags.stringFlag("issue", &issue, "", "Linear issue key, e.g. LUMA-123");
  flags.stringFlag("message", &message, "", "completion message");
  flags.stringFlag("worktree", &worktree, "", "optional worktree path for reports/CONVO_FEED.log");
  flags.parseOrExit(args);
  // Issue, message and worktree are passed on unchecked, even when empty; Finish decides which it
  // requires.
  Result<issuework::FinishResult> result = issuework::Finish(issue, message, worktree);
  if (!result) exitWithError(result.error().text());
  printPrettyJSON(*result);
}

}  // namespace zindlebot::app
