/*
 * Builds and checks a ticket's tmux workspace by running tmux as a child process, addressing every
 * call through the exact-name targets built here. ensureTmuxSession asks tmuxHasSession whether
 * the session exists and tmuxSessionMatches whether its panes are right. It then either leaves the
 * session alone, or kills it and builds it again: codex in pane 0, userShell in pane 1, then
 * layout and titles. tmuxResurrectSave is separate and runs only an installed save script.
 */
#include "issuework/tmux.h"

#include <sys/stat.h>

#include <cstdlib>
#include <vector>

#include "common/text.h"
#include "issuework/command.h"
#include "issuework/paths.h"

namespace zindlebot::issuework {
namespace {

// Splits at every `sep` and keeps empty fields: "a\t\tb" gives {"a", "", "b"}, a trailing
// separator gives a final "", and empty text gives {""}. The last piece uses npos as its length,
// which substr reads as the rest of the text.
std::vector<std::string> splitOn(std::string_view text, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t end = text.find(sep, start);
    parts.emplace_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

}  // namespace

std::string tmuxSessionTarget(const std::string& session) { return "=" + session; }

std::string tmuxWindowTarget(const std::string& session) { return "=" + session + ":work"; }

// Example: session "s" and pane 1 give "=s:work.1".
std::string tmuxPaneTarget(const std::string& session, int pane) {
  return tmuxWindowTarget(session) + "." + std::to_string(pane);
}

std::string userShell() {
  const char* shell = std::getenv("SHELL");
  return shell != nullptr && *shell != '\0' ? shell : "/bin/sh";
}

bool tmuxHasSession(const std::string& session) {
  return commandOutput("tmux", {"has-session", "-t", tmuxSessionTarget(session)}).has_value();
}

bool tmuxSessionMatches(const std::string& session, const std::string& dir) {
  // Each pane comes back as one line, "index<TAB>path<TAB>command". A missing session or work
  // window makes list-panes fail, and that counts as no match.
  Result<std::string> listing =
      commandOutput("tmux", {"list-panes", "-t", tmuxWindowTarget(session), "-F",
                             "#{pane_index}\t#{pane_current_path}\t#{pane_current_command}"});
  if (!listing) return false;
  Result<std::string> want = absolutePath(dir);
  if (!want) return false;
  bool codexOk = false;
  bool shellOk = false;
  // Trimming drops the final newline, so no empty line is parsed. A line that does not split into
  // exactly three fields, as when a path holds a tab, is skipped.
  for (const std::string& line : splitOn(trimSpace(*listing), '\n')) {
    std::vector<std::string> fields = splitOn(line, '\t');
    if (fields.size() != 3) continue;
    Result<std::string> panePath = absolutePath(fields[1]);
    // Both paths go through absolutePath. A pane elsewhere counts for neither flag, so pane 0
    // running codex in the wrong directory leaves codexOk false. Panes past 1 are ignored.
    if (!panePath || *panePath != *want) continue;
    if (fields[0] == "0") codexOk = fields[2] == "codex";
    if (fields[0] == "1") shellOk = true;
  }
  return codexOk && shellOk;
}

Status ensureTmuxSession(const std::string& session, const std::string& dir) {
  if (tmuxHasSession(session)) {
    if (tmuxSessionMatches(session, dir)) return {};
    // A session that exists but fails the check is removed first, because tmux refuses new-session
    // for a name already in use.
    if (Status killed = runCommand("tmux", {"kill-session", "-t", tmuxSessionTarget(session)});
        !killed) {
      return killed;
    }
  }
  if (Status created = runCommand(
          "tmux", {"new-session", "-d", "-s", session, "-n", "work", "-c", dir, "codex"});
      !created) {
    return created;
  }
  // The split has to come after new-session, since it targets the work window. -h puts the shell
  // pane beside codex as pane 1.
  if (Status split = runCommand(
          "tmux", {"split-window", "-t", tmuxWindowTarget(session), "-h", "-c", dir, userShell()});
      !split) {
    return split;
  }
  // Cosmetic: a session with uneven or untitled panes works just as well.
  (void)runCommand("tmux", {"select-layout", "-t", tmuxWindowTarget(session), "even-horizontal"});
  (void)runCommand("tmux", {"select-pane", "-t", tmuxPaneTarget(session, 0), "-T", "Codex"});
  (void)runCommand("tmux", {"select-pane", "-t", tmuxPaneTarget(session, 1), "-T", "Shell"});
  return {};
}

Status tmuxResurrectSave() {
  const std::string script = expandPath("~/.tmux/plugins/tmux-resurrect/scripts/save.sh");
  struct stat info {};
  // Any stat failure is treated as "not installed" and returns success without contacting tmux, so
  // no server is needed in that case.
  if (::stat(script.c_str(), &info) != 0) return {};
  return runCommand("tmux", {"run-shell", script});
}

}  // namespace zindlebot::issuework
