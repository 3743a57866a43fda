#pragma once
// Test fixtures: a temporary HOME holding ~/Dev with real git repositories, and an isolated
// tmux server whose Codex is the fake program in tests/fixtures/fake-codex.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zindlebot::issuework::testing {

/// Sets environment variables for the lifetime of the object and restores them after.
class ScopedEnv {
 public:
  ScopedEnv() = default;
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  void set(const std::string& name, const std::optional<std::string>& value);

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

/// A temporary HOME with an empty ~/Dev, removed afterwards. git runs there without any
/// user or system configuration, with a fixed identity for commits.
class HomeTest : public ::testing::Test {
 protected:
  HomeTest();
  ~HomeTest() override;

  const std::string& root() const { return root_; }  ///< the temporary directory
  const std::string& home() const { return home_; }
  std::string dev() const { return home_ + "/Dev"; }

  /// Runs git with `args` in `dir`; the test fails when git does. Returns standard output.
  std::string git(const std::string& dir, const std::vector<std::string>& args);
  /// A repository with one commit on "main" at ~/Dev/NAME; returns its path.
  std::string makeRepo(const std::string& name);
  /// Adds a linked worktree of `repo` at `path` on a new branch.
  void addWorktree(const std::string& repo, const std::string& path, const std::string& branch);

  /// Every file, directory and link below `dir` with its kind and file content, one per
  /// line, sorted: two equal snapshots mean nothing was created, removed or changed.
  static std::string snapshot(const std::string& dir);
  static std::string read(const std::string& path);
  static void write(const std::string& path, const std::string& content);
  static void makeDir(const std::string& path);

  ScopedEnv env_;

 private:
  std::string root_;
  std::string home_;
};

/// HomeTest plus a private tmux server (TMUX_TMPDIR in the temporary directory), killed at
/// the end, and the fake codex first on PATH, recording what is typed into it.
class TmuxTest : public HomeTest {
 protected:
  TmuxTest();
  ~TmuxTest() override;

  /// Runs tmux with `args`; the test fails when tmux does. Returns standard output.
  std::string tmux(const std::vector<std::string>& args);
  /// Lines typed into fake codex programs so far.
  std::string typed() const;
  /// Polls until `done` holds or about ten seconds pass; returns whether it held.
  static bool eventually(const std::function<bool()>& done);
  std::string recordPath() const { return root() + "/typed.txt"; }
};

}  // namespace zindlebot::issuework::testing
