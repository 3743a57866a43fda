#pragma once
/// The tmux workspace of a ticket: session S with window "work", Codex in pane 0 (titled
/// "Codex") and the user's shell in pane 1 (titled "Shell"), both in the worktree.
///
/// Targets name the session as "=S", tmux's exact-name form: a bare name would also match
/// any other session whose name begins with it (LUMA-1 would find LUMA-12) and could kill it.

#include <string>

#include "common/error.h"

namespace zindlebot::issuework {

/// Exact-match targets for session `session`: the session, its "work" window, one pane.
std::string tmuxSessionTarget(const std::string& session);
std::string tmuxWindowTarget(const std::string& session);
std::string tmuxPaneTarget(const std::string& session, int pane);

/// Reuses a healthy session untouched; otherwise kills any session of that name and creates
/// it afresh in `dir`. Arranging and titling the panes is best effort.
Status ensureTmuxSession(const std::string& session, const std::string& dir);

/// True when tmux reports the session (its exit status only).
bool tmuxHasSession(const std::string& session);

/// True when pane 0 of the "work" window runs codex in `dir` and pane 1 is in `dir`.
bool tmuxSessionMatches(const std::string& session, const std::string& dir);

/// Runs tmux-resurrect's save script when it is installed under ~/.tmux/plugins.
Status tmuxResurrectSave();

/// $SHELL, or /bin/sh when it is unset or empty.
std::string userShell();

}  // namespace zindlebot::issuework
