// ResolveProject by name over 100 repositories under ~/Dev, against the plain sequential
// scan (every directory tested with git, every repository described, one after another,
// and only then matched), which gives the same answer.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/process.h"
#include "common/text.h"
#include "issuework/git.h"
#include "issuework/issuework.h"
#include "issuework/paths.h"
#include "issuework/project_layout.h"

namespace zindlebot::issuework {
namespace {

namespace fs = std::filesystem;

// 100 repositories; with a worktree on every tenth one, that gives 10 worktrees (repo-000,
// repo-010 … repo-090).
constexpr int repositories = 100;

// Failure output merges stderr into stdout, so git's own message gets printed; setup cannot go on
// with a half-built tree, so any failure exits.
void runOrDie(const std::vector<std::string>& argv) {
  ProcessRun run = runProcess(argv, {.stderrMode = StderrMode::MergeIntoStdout});
  if (run.error) {
    std::fprintf(stderr, "%s: %s\n%s", join(argv, " ").c_str(), run.error->text().c_str(),
                 run.output.out.c_str());
    std::exit(1);
  }
}

// A temporary HOME whose ~/Dev holds repo-000 ... repo-099 (every tenth with a linked
// worktree) and a few plain folders; removed at exit.
struct DevTree {
  DevTree() {
    std::string pattern = (fs::temp_directory_path() / "issuework-bench-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in the buffer itself, so pattern then names the created
    // directory.
    if (::mkdtemp(pattern.data()) == nullptr) std::exit(1);
    root = pattern;
    const std::string dev = root + "/Dev";
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("GIT_CONFIG_NOSYSTEM", "1", 1);
    // A fixed identity, with system config turned off, lets the commits below succeed whatever the
    // machine's git setup is.
    for (const char* name : {"GIT_AUTHOR_NAME", "GIT_COMMITTER_NAME"}) ::setenv(name, "Bench", 1);
    for (const char* name : {"GIT_AUTHOR_EMAIL", "GIT_COMMITTER_EMAIL"}) {
      ::setenv(name, "bench@example.com", 1);
    }
    for (int i = 0; i < repositories; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "repo-%03d", i);
      const std::string path = dev + "/" + name;
      fs::create_directories(path);
      runOrDie({"git", "-C", path, "init", "-q", "-b", "main"});
      std::ofstream(path + "/README") << name << "\n";
      runOrDie({"git", "-C", path, "add", "README"});
      // The first commit gives HEAD something to point at, which worktree add needs to branch
      // from.
      runOrDie({"git", "-C", path, "commit", "-q", "-m", "first"});
      if (i % 10 == 0) {
        // The worktree sits inside the repository at path/t, not directly under ~/Dev.
        runOrDie({"git", "-C", path, "worktree", "add", "-q", "-b", "t", path + "/t"});
      }
    }
    // Plain folders that are not git repositories, so both scans must skip them.
    for (int i = 0; i < 5; ++i) fs::create_directories(dev + "/folder-" + std::to_string(i));
  }
  ~DevTree() {
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing.
    fs::remove_all(root, ignored);
  }
  std::string root;
};

DevTree& devTree() {
  // Built once on first use and shared by both benchmarks; the static is destroyed at exit, which
  // removes the tree.
  static DevTree tree;
  return tree;
}

Result<ResolveProjectResult> sequentialScan(const std::string& query) {
  const std::string root = expandPath("~/Dev");
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(root)) {
    names.push_back(entry.path().filename().string());
  }
  // Sorting by name fixes the order of candidates, so the result can be compared as text with
  // ResolveProject.
  std::sort(names.begin(), names.end());
  std::vector<ProjectCandidate> exact;
  std::vector<ProjectCandidate> partial;
  for (const std::string& name : names) {
    const std::string path = joinPath(root, name);
    if (fs::is_symlink(path) || !fs::is_directory(path) || !isGitWorktree(path)) continue;
    ProjectCandidate candidate = projectCandidate(name, path);
    if (equalFold(name, query)) {
      exact.push_back(std::move(candidate));
    } else if (toLower(name).find(toLower(query)) != std::string::npos) {
      partial.push_back(std::move(candidate));
    }
  }
  if (exact.empty() && partial.empty()) return fail("no git repo under ~/Dev matches");
  // Exact matches win; partial ones are returned only when nothing matched exactly.
  return ResolveProjectResult{query, exact.empty() ? partial : exact};
}

// Both ways must answer alike, or the comparison means nothing.
void checkSameAnswer(benchmark::State& state, const std::string& query) {
  Result<ResolveProjectResult> fast = ResolveProject(query);
  Result<ResolveProjectResult> slow = sequentialScan(query);
  // Comparing the indented JSON text means candidate order must agree as well.
  if (!fast || !slow || indentedJSON(*fast) != indentedJSON(*slow)) {
    state.SkipWithError("ResolveProject and the sequential scan disagree");
  }
}

// Indexed by range(0): one exact match, ten partial matches, then a hundred partial matches.
const char* const queries[] = {"repo-042", "repo-05", "repo"};

void BM_ResolveProject(benchmark::State& state) {
  // Called for its side effect: it creates the tree and sets HOME before the first resolve.
  devTree();
  const std::string query = queries[state.range(0)];
  checkSameAnswer(state, query);
  for (auto _ : state) benchmark::DoNotOptimize(ResolveProject(query));
  state.SetLabel(query);
}

void BM_SequentialScan(benchmark::State& state) {
  devTree();
  const std::string query = queries[state.range(0)];
  for (auto _ : state) benchmark::DoNotOptimize(sequentialScan(query));
  state.SetLabel(query);
}

// Wall-clock time, so time spent waiting on the filesystem is counted.
BENCHMARK(BM_ResolveProject)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SequentialScan)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zindlebot::issuework
