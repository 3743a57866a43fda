/*
 * Builds the world a ticket test runs in: a temporary directory holding the home, one environment
 * list used by every git, tmux and secret-tool run here, and a fake Linear server whose URL joins
 * that list once started. linearAnswer makes the single body the fake returns for every GraphQL
 * call. readText and waitForText let tests poll files written by background programs. startLinear
 * must run before any program that needs ZINDLEBOT_LINEAR_API_URL, because until then that
 * variable is listed without a value.
 */
#include "support/ticket_workspace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/json.h"

namespace zindlebot::testing {
namespace {

namespace fs = std::filesystem;

// Put first on PATH by the constructor, so `codex` is found here before any other copy.
const std::string kFakeCodexDir = std::string(ZINDLEBOT_SOURCE_DIR) + "/tests/fixtures/fake-codex";

}  // namespace

std::string linearAnswer(const LinearIssue& issue) {
  json::Object team{{"id", "team-1"}, {"key", "LUMA"}, {"name", "Lumacot"}};
  // Every field is derived from the issue; for example, identifier LUMA-123 gives the id
  // issue-LUMA-123.
  json::Object node{{"id", "issue-" + issue.identifier},
                    {"identifier", issue.identifier},
                    {"number", issue.number},
                    {"title", issue.title},
                    {"url", "https://linear.app/acme/issue/" + issue.identifier},
                    {"description", issue.description},
                    {"branchName", issue.branchName},
                    {"team", team}};
  json::Object data{{"issue", node}, {"teams", json::Object{{"nodes", json::Array{team}}}}};
  return json::write(json::Object{{"data", data}});
}

TicketWorkspace::TicketWorkspace(const SecretService& secrets) : home_(tmp_.path() + "/home") {
  fs::create_directories(home_ + "/Dev");
  // The Secret Service's bus, with this workspace's home in place of the service's own.
  for (const auto& [name, value] : secrets.environment()) {
    // Only HOME is replaced. The bus address and XDG directories stay those of the shared Secret
    // Service, so secret-tool still reaches the shared keyring.
    env_.emplace_back(name, name == "HOME" ? home_ : value);
  }
  const char* path = std::getenv("PATH");
  // TMUX_TMPDIR moves the tmux socket into the workspace, which gives tmux a private server, and
  // TMUX is cleared. ZINDLEBOT_LINEAR_API_URL stays without a value until startLinear fills it in.
  env_.insert(env_.end(), {{"TMUX_TMPDIR", tmp_.path()},
                           {"TMUX", std::nullopt},
                           {"SHELL", "/bin/sh"},
                           {"PATH", kFakeCodexDir + ":" + (path ? path : "/usr/bin:/bin")},
                           {"FAKE_CODEX_RECORD", recordPath()},
                           {"FAKE_CODEX_GATE", tmp_.path() + "/codex-gate"},
                           {"FAKE_CODEX_DELAY", std::nullopt},
                           {"GIT_CONFIG_NOSYSTEM", "1"},
                           {"GIT_AUTHOR_NAME", "Test"},
                           {"GIT_AUTHOR_EMAIL", "test@example.com"},
                           {"GIT_COMMITTER_NAME", "Test"},
                           {"GIT_COMMITTER_EMAIL", "test@example.com"},
                           {"ZINDLEBOT_LINEAR_API_URL", std::nullopt}});
}

// Stops every session on the private server, whether a test or the code under test started it; the
// exit status is ignored.
TicketWorkspace::~TicketWorkspace() { tmux({"kill-server"}); }

Status TicketWorkspace::startLinear(const std::string& body) {
  FakeLinear::Response response;
  response.body = body;
  if (Status started = linear_.start({{"/graphql", response}}); !started) return started;
  // The entry made by the constructor is overwritten in place, so the list keeps a single value
  // for the variable.
  for (auto& [name, value] : env_) {
    if (name == "ZINDLEBOT_LINEAR_API_URL") value = linear_.url();
  }
  return {};
}

Status TicketWorkspace::storeLinearKey(const std::string& key) {
  // The key is passed as the program's input, which secret-tool store takes as the secret. The
  // service and account attributes are what a lookup must name.
  ProgramRun stored = run({"secret-tool", "store", "--label", "Linear API key", "service",
                           "zindlebot-mcp", "account", "linear-api-key"},
                          key, env_);
  if (stored.status != 0) return fail("secret-tool store: " + stored.err);
  return {};
}

std::string TicketWorkspace::makeRepo(const std::string& name) {
  const std::string path = dev() + "/" + name;
  fs::create_directories(path);
  git(path, {"init", "-q", "-b", "main"});
  std::ofstream(path + "/README") << name << "\n";
  git(path, {"add", "README"});
  git(path, {"commit", "-q", "-m", "first"});
  return path;
}

std::string TicketWorkspace::git(const std::string& dir, std::vector<std::string> args) {
  args.insert(args.begin(), {"git", "-C", dir});
  ProgramRun done = run(args, {}, env_);
  // This is EXPECT, not ASSERT: a failed git step is recorded, but its output is still returned
  // and the test goes on.
  EXPECT_EQ(done.status, 0) << done.err;
  return done.out;
}

ProgramRun TicketWorkspace::tmux(std::vector<std::string> args) {
  args.insert(args.begin(), "tmux");
  return run(args, {}, env_);
}

std::string TicketWorkspace::tree() const {
  std::vector<std::string> entries;
  // The iteration order is unspecified, so the lines are sorted to make two snapshots comparable.
  // Directories contribute only their path.
  for (const auto& entry : fs::recursive_directory_iterator(home_)) {
    std::string line = entry.path().string();
    if (entry.is_regular_file()) line += " " + readText(entry.path().string());
    entries.push_back(std::move(line));
  }
  std::sort(entries.begin(), entries.end());
  std::string out;
  for (const std::string& entry : entries) out += entry + "\n";
  return out;
}

void TicketWorkspace::openCodexGate() { std::ofstream(tmp_.path() + "/codex-gate") << "open\n"; }

std::string readText(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

bool waitForText(const std::string& path, const std::string& text,
                 std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // A missing file reads as "", so waiting on a file that has not been created yet simply keeps
  // polling every 20 ms.
  while (readText(path).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "no \"" << text << "\" in " << path << ":\n" << readText(path);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

}  // namespace zindlebot::testing
