/*
 * Implements the test fixtures declared in the header. ScopedEnv saves each variable's previous
 * value before changing it and restores all of them in reverse order on destruction. HomeTest
 * builds a canonical temporary directory with home/Dev, points HOME there and removes git's system
 * config and repository-selecting variables. Its helpers run git and create repositories and
 * worktrees, and they read, write and snapshot files. TmuxTest adds a private tmux socket
 * directory and puts FAKE_CODEX_DIR first on PATH, and its destructor kills that tmux server
 * before the directory is removed and env_ is restored.
 */
#include "issuework/sandbox_test.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "common/process.h"
#include "common/text.h"

namespace zindlebot::issuework::testing {

namespace fs = std::filesystem;

ScopedEnv::~ScopedEnv() {
  // Going backwards matters when one name was set more than once: the earliest entry holds the
  // true original and is applied last.
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    if (it->second) {
      ::setenv(it->first.c_str(), it->second->c_str(), 1);
    } else {
      ::unsetenv(it->first.c_str());
    }
  }
}

void ScopedEnv::set(const std::string& name, const std::optional<std::string>& value) {
  const char* old = std::getenv(name.c_str());
  // A variable that was absent is saved as nullopt, so it is unset again instead of being set to
  // an empty string.
  saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

HomeTest::HomeTest() {
  std::string pattern = (fs::temp_directory_path() / "issuework-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) ADD_FAILURE() << "mkdtemp failed";
  // canonical resolves any symbolic links in the temporary path, so paths built from root_ compare
  // equal to resolved paths reported by git and by the code under test.
  root_ = fs::canonical(pattern).string();
  home_ = root_ + "/home";
  fs::create_directories(home_ + "/Dev");
  env_.set("HOME", home_);
  // This skips the system git config, and with HOME moved the user's global config is not found
  // either.
  env_.set("GIT_CONFIG_NOSYSTEM", "1");
  env_.set("GIT_AUTHOR_NAME", "Test");
  env_.set("GIT_AUTHOR_EMAIL", "test@example.com");
  env_.set("GIT_COMMITTER_NAME", "Test");
  env_.set("GIT_COMMITTER_EMAIL", "test@example.com");
  // These would point git at another repository, work tree or index, so they are removed for the
  // test.
  for (const char* name : {"GIT_DIR", "GIT_WORK_TREE", "GIT_COMMON_DIR", "GIT_INDEX_FILE"}) {
    env_.set(name, std::nullopt);
  }
}

HomeTest::~HomeTest() {
  std::error_code ignored;
  // Errors are swallowed so that a failed cleanup cannot throw from a destructor.
  fs::remove_all(root_, ignored);
}

std::string HomeTest::git(const std::string& dir, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"git", "-C", dir};
  argv.insert(argv.end(), args.begin(), args.end());
  // stderr is merged into stdout so a failure message shows git's complaint. The returned text
  // then includes anything git wrote to stderr.
  ProcessRun run = runProcess(argv, {.stderrMode = StderrMode::MergeIntoStdout});
  EXPECT_FALSE(run.error) << join(argv, " ") << ": " << run.error->text() << "\n" << run.output.out;
  return run.output.out;
}

std::string HomeTest::makeRepo(const std::string& name) {
  const std::string path = dev() + "/" + name;
  makeDir(path);
  git(path, {"init", "-q", "-b", "main"});
  write(path + "/README", "readme of " + name + "\n");
  git(path, {"add", "README"});
  git(path, {"commit", "-q", "-m", "first"});
  return path;
}

void HomeTest::addWorktree(const std::string& repo, const std::string& path,
                           const std::string& branch) {
  git(repo, {"worktree", "add", "-q", "-b", branch, path});
}

std::string HomeTest::snapshot(const std::string& dir) {
  std::vector<std::string> lines;
  // Paths are made relative to dir. Symbolic links show their target, directories a trailing slash
  // and files their full content. Lines are sorted because the iteration order is unspecified.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
    std::string line = fs::relative(entry.path(), dir).string();
    if (entry.is_symlink()) {
      line += " -> " + fs::read_symlink(entry.path()).string();
    } else if (entry.is_directory()) {
      line += "/";
    } else {
      line += " = " + read(entry.path().string());
    }
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  return join(lines, "\n");
}

std::string HomeTest::read(const std::string& path) {
  // Binary mode keeps bytes unchanged, and a file that cannot be opened yields an empty string.
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

void HomeTest::write(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  // A failed write, such as one into a missing directory, becomes a test expectation failure and
  // not an exception.
  EXPECT_TRUE(out.good()) << path;
}

void HomeTest::makeDir(const std::string& path) { fs::create_directories(path); }

TmuxTest::TmuxTest() {
  makeDir(root() + "/tmux");
  env_.set("TMUX_TMPDIR", root() + "/tmux");
  env_.set("TMUX", std::nullopt);  // never reach the server of a tmux we may be running in
  env_.set("TMUX_PANE", std::nullopt);
  env_.set("FAKE_CODEX_RECORD", recordPath());
  env_.set("FAKE_CODEX_DELAY", std::nullopt);
  const char* path = std::getenv("PATH");
  // FAKE_CODEX_DIR comes first so its programs shadow same-named ones. Without an inherited PATH,
  // /usr/bin:/bin is used.
  env_.set("PATH", std::string(FAKE_CODEX_DIR) + ":" + (path ? path : "/usr/bin:/bin"));
}

// TMUX_TMPDIR is still set here, because env_ is restored only after the destructor bodies run, so
// only the private server is killed. Its result is ignored.
TmuxTest::~TmuxTest() { runProcess({"tmux", "kill-server"}); }

std::string TmuxTest::tmux(const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"tmux"};
  argv.insert(argv.end(), args.begin(), args.end());
  ProcessRun run = runProcess(argv, {.stderrMode = StderrMode::Capture});
  EXPECT_FALSE(run.error) << join(argv, " ") << ": " << run.output.err;
  return run.output.out;
}

std::string TmuxTest::typed() const { return read(recordPath()); }

bool TmuxTest::eventually(const std::function<bool()>& done) {
  // 200 checks 50 ms apart make about ten seconds, plus one last check after the final sleep.
  for (int i = 0; i < 200; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

}  // namespace zindlebot::issuework::testing
