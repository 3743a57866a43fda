#pragma once
/// Typing the implementation prompt into the Codex pane of a ticket's tmux session, and the
/// feed lines that record it.

#include <string>
#include <string_view>

#include "issuework/issuework.h"

namespace zindlebot::issuework {

/// Waits for Codex in pane 0 of `session`, then clears its input line (C-u), types `text`
/// literally and presses Enter. Returns the first failure.
Status sendPromptToCodexPane(const std::string& session, std::string_view text,
                             const CodexWait& wait = {});

/// Captures pane `target` (the visible part and 120 lines of history) right away and then
/// every `wait.poll` until Codex takes input. A failed capture ends the wait at once; after
/// `wait.timeout` the error quotes at most 503 bytes of the last capture.
Status waitForCodexPrompt(const std::string& target, const CodexWait& wait = {});

/// True when the pane shows the Codex banner, is not busy ("Working ("), and shows the empty
/// input placeholder or a line beginning with "›".
bool codexPromptReady(std::string_view paneText);

/// The default prompt: fixed instructions, the key and repository, and the ticket's URL,
/// title and description each compacted onto one line between marker lines.
std::string implementationPrompt(std::string_view repoName, const Issue& issue);

/// Trims, joins runs of tab, line feed, form feed, carriage return and space into one space,
/// and with `limit` > 0 cuts to `limit` bytes (possibly inside a character), trims again and
/// appends "...".
std::string compactText(std::string_view text, size_t limit);

/// The prompt step of a start: types `prompt` (blank: the default prompt) and records the
/// outcome in `session` (PromptSent, or PromptError plus a failure line in the feed). A
/// failure here never fails the ticket.
void runPromptStep(SessionResult& session, const std::string& worktreePath,
                   const std::string& repoName, std::string_view prompt, const Issue& issue,
                   const CodexWait& wait = {});

}  // namespace zindlebot::issuework
