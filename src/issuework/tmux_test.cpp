/*
 * Exercises the tmux workspace against a real tmux server provided by the TmuxTest sandbox. The
 * tests cover creation, reuse, rebuilding after codex exits or the directory or window changes,
 * the shell fallback, exact name matching, error text and the resurrect hook. Pane ids show
 * whether a session was rebuilt or reused. eventually() waits out the lag before tmux reports a
 * pane's current command.
 */
#include "issuework/tmux.h"

#include <gtest/gtest.h>

#include "issuework/sandbox_test.h"

namespace zindlebot::issuework {
namespace {

class TmuxSessionTest : public testing::TmuxTest {
 protected:
  // The worktree directory has to exist before tmux can start panes in it with -c and before
  // absolutePath can resolve it.
  void SetUp() override {
    dir = home() + "/wt";
    makeDir(dir);
  }
  // "index title command" per pane of the session's work window.
  std::string panes(const std::string& session) {
    return tmux({"list-panes", "-t", "=" + session + ":work", "-F",
                 "#{pane_index} #{pane_title} #{pane_current_command} #{pane_current_path}"});
  }
  // -s lists the panes of every window in the session. Pane ids are unique on a server, so an
  // unchanged list means no pane was restarted.
  std::string paneIds(const std::string& session) {
    return tmux({"list-panes", "-s", "-t", "=" + session, "-F", "#{pane_id}"});
  }
  // Polled, because codex starts asynchronously and pane_current_command only changes once it
  // runs.
  bool codexRunning(const std::string& session) {
    return eventually([&] { return tmuxSessionMatches(session, dir); });
  }
  std::string dir;
};

TEST_F(TmuxSessionTest, CreatesTheWorkWindowAndReusesAHealthySession) {
  // With SHELL set to bash, pane 1's current command reads "bash" in the expected pane listing
  // below.
  env_.set("SHELL", "/bin/bash");
  EXPECT_FALSE(tmuxHasSession("lumacot-LUMA-1"));
  ASSERT_TRUE(ensureTmuxSession("lumacot-LUMA-1", dir).has_value());
  EXPECT_TRUE(tmuxHasSession("lumacot-LUMA-1"));
  ASSERT_TRUE(codexRunning("lumacot-LUMA-1"));
  EXPECT_EQ(panes("lumacot-LUMA-1"), "0 Codex codex " + dir + "\n1 Shell bash " + dir + "\n");
  EXPECT_EQ(tmux({"list-windows", "-t", "=lumacot-LUMA-1", "-F", "#{window_name}"}), "work\n");
  // Both widths are read so the check can allow a difference of one column, for a width that does
  // not split evenly.
  const int left =
      std::stoi(tmux({"display-message", "-p", "-t", "=lumacot-LUMA-1:work.0", "#{pane_width}"}));
  const int right =
      std::stoi(tmux({"display-message", "-p", "-t", "=lumacot-LUMA-1:work.1", "#{pane_width}"}));
  EXPECT_LE(std::abs(left - right), 1);  // side by side, evenly

  const std::string ids = paneIds("lumacot-LUMA-1");
  // The second call finds a matching session and returns at once, so the pane ids must be
  // unchanged.
  ASSERT_TRUE(ensureTmuxSession("lumacot-LUMA-1", dir).has_value());
  EXPECT_EQ(paneIds("lumacot-LUMA-1"), ids);  // the same panes: nothing restarted
}

TEST_F(TmuxSessionTest, RebuildsAfterCodexExited) {
  // Another session keeps the server, and so its pane numbering, alive across the rebuild.
  tmux({"new-session", "-d", "-s", "bystander", "sh"});
  ASSERT_TRUE(ensureTmuxSession("s", dir).has_value());
  ASSERT_TRUE(codexRunning("s"));
  const std::string ids = paneIds("s");
  tmux({"send-keys", "-t", "=s:work.0", "C-d"});  // end of input: the fake codex quits
  // Waits until no pane reports codex as its command, so tmuxSessionMatches sees the exited state.
  ASSERT_TRUE(eventually([&] { return panes("s").find("codex") == std::string::npos; }));
  EXPECT_FALSE(tmuxSessionMatches("s", dir));

  ASSERT_TRUE(ensureTmuxSession("s", dir).has_value());
  ASSERT_TRUE(codexRunning("s"));
  // New pane ids show the session was killed and created again, not patched.
  EXPECT_NE(paneIds("s"), ids);
  // The bystander is still there, so kill-session hit only "=s".
  EXPECT_EQ(tmux({"list-sessions", "-F", "#{session_name}"}), "bystander\ns\n");
}

TEST_F(TmuxSessionTest, RebuildsASessionInAnotherDirectory) {
  const std::string other = home() + "/other";
  makeDir(other);
  ASSERT_TRUE(ensureTmuxSession("s", other).has_value());
  ASSERT_TRUE(eventually([&] { return tmuxSessionMatches("s", other); }));
  // The panes sit in `other`, so the path comparison fails for `dir` and the next call must
  // rebuild.
  EXPECT_FALSE(tmuxSessionMatches("s", dir));
  ASSERT_TRUE(ensureTmuxSession("s", dir).has_value());
  EXPECT_TRUE(codexRunning("s"));
}

TEST_F(TmuxSessionTest, ASessionWithoutTheWorkWindowIsRebuilt) {
  // Only a "misc" window exists, so list-panes on "=s:work" fails and the session counts as
  // unhealthy.
  tmux({"new-session", "-d", "-s", "s", "-n", "misc", "-c", dir, "sh"});
  EXPECT_FALSE(tmuxSessionMatches("s", dir));
  ASSERT_TRUE(ensureTmuxSession("s", dir).has_value());
  EXPECT_TRUE(codexRunning("s"));
}

TEST_F(TmuxSessionTest, ShellPaneFallsBackToBinSh) {
  // Both the unset case (nullopt) and the empty case must fall back.
  for (const std::optional<std::string>& shell :
       {std::optional<std::string>(), std::optional<std::string>("")}) {
    env_.set("SHELL", shell);
    EXPECT_EQ(userShell(), "/bin/sh");
    ASSERT_TRUE(ensureTmuxSession("s", home()).has_value());
    // pane_start_command shows what split-window launched, before any shell has to be running.
    EXPECT_EQ(tmux({"display-message", "-p", "-t", "=s:work.1", "#{pane_start_command}"}),
              "/bin/sh\n");
    // Removed so the next loop iteration creates the session afresh, not reuses it.
    tmux({"kill-session", "-t", "=s"});
  }
}

TEST_F(TmuxSessionTest, NamesAreMatchedExactly) {
  ASSERT_TRUE(ensureTmuxSession("lumacot-LUMA-12", dir).has_value());
  ASSERT_TRUE(codexRunning("lumacot-LUMA-12"));
  // With a prefix-matching target this check would find the longer session.
  EXPECT_FALSE(tmuxHasSession("lumacot-LUMA-1"));
  const std::string other = home() + "/other";
  makeDir(other);
  // Creating the shorter name in another directory must leave the longer session and its panes
  // alone; the last check proves it still matches.
  ASSERT_TRUE(ensureTmuxSession("lumacot-LUMA-1", other).has_value());
  EXPECT_EQ(tmux({"list-sessions", "-F", "#{session_name}"}), "lumacot-LUMA-1\nlumacot-LUMA-12\n");
  EXPECT_TRUE(tmuxSessionMatches("lumacot-LUMA-12", dir));
}

TEST_F(TmuxSessionTest, FailuresCarryTmuxsText) {
  write(home() + "/file", "");
  env_.set("TMUX_TMPDIR", home() + "/file");  // no server can start there
  Status status = ensureTmuxSession("s", dir);
  ASSERT_FALSE(status.has_value());
  // The error starts with the full tmux command line and its exit status. tmux's own message about
  // the bad socket directory follows it.
  EXPECT_TRUE(status.error().text().starts_with("tmux new-session -d -s s -n work -c " + dir +
                                                " codex failed: exit status 1\n"))
      << status.error().text();
  EXPECT_NE(status.error().text().find("Not a directory"), std::string::npos)
      << status.error().text();
}

TEST_F(TmuxSessionTest, ResurrectSaveRunsOnlyAnInstalledScript) {
  EXPECT_TRUE(tmuxResurrectSave().has_value());  // nothing installed, no server needed

  const std::string scripts = home() + "/.tmux/plugins/tmux-resurrect/scripts";
  makeDir(scripts);
  write(scripts + "/save.sh", "#!/bin/sh\necho saved > \"$HOME/saved\"\n");
  std::filesystem::permissions(scripts + "/save.sh", std::filesystem::perms::owner_all);
  // run-shell needs a running server, unlike the uninstalled case above.
  tmux({"new-session", "-d", "-s", "s", "sh"});
  ASSERT_TRUE(tmuxResurrectSave().has_value());
  EXPECT_TRUE(eventually([&] { return read(home() + "/saved") == "saved\n"; }));

  write(scripts + "/save.sh", "#!/bin/sh\nexit 4\n");
  // A script exiting with status 4 makes run-shell fail, and that failure is returned.
  EXPECT_FALSE(tmuxResurrectSave().has_value());
}

}  // namespace
}  // namespace zindlebot::issuework
