#pragma once
/// A desktop for the ticket workflow tests: a user's home with repositories under ~/Dev,
/// real git, a private tmux server, the fake Codex, Linear behind a local fake server and
/// the API key in a private Secret Service.

#include <memory>
#include <string>
#include <vector>

#include "common/error.h"
#include "support/fake_linear.h"
#include "support/program.h"
#include "support/secret_service.h"

namespace zindlebot::testing {

/// One Linear issue as the fake server returns it.
struct LinearIssue {
  std::string identifier;
  int number = 0;
  std::string title;
  std::string branchName;
  std::string description;
};

/// What every GraphQL call answers: `issue` for the issue query and one team for the team
/// query, in one "data" object, so that both kinds of call can run against one server.
std::string linearAnswer(const LinearIssue& issue);

/// The home directory is a fresh temporary directory holding an empty ~/Dev; git runs with a
/// fixed identity and no system configuration; tmux runs a server of its own (TMUX_TMPDIR in
/// the workspace), which the destructor kills; `codex` on PATH is the fake Codex, which
/// records what is typed into it in recordPath() and holds its input line back until
/// openCodexGate() is called. The Secret Service must be started and is shared: it holds the
/// Linear API key after storeLinearKey().
class TicketWorkspace {
 public:
  explicit TicketWorkspace(const SecretService& secrets);
  ~TicketWorkspace();
  TicketWorkspace(const TicketWorkspace&) = delete;
  TicketWorkspace& operator=(const TicketWorkspace&) = delete;

  /// Starts the fake Linear server answering every call with `body`.
  Status startLinear(const std::string& body);
  /// Stores `key` as the Linear API key (with secret-tool, as a user would).
  Status storeLinearKey(const std::string& key);

  /// The environment of a program run by the user of this workspace.
  const EnvChanges& env() const { return env_; }
  const std::string& home() const { return home_; }
  std::string dev() const { return home_ + "/Dev"; }
  const FakeLinear& linear() const { return linear_; }

  /// A repository ~/Dev/NAME on branch main with one commit; its path.
  std::string makeRepo(const std::string& name);
  /// Runs git with `args` in `dir`; a failure fails the test.
  std::string git(const std::string& dir, std::vector<std::string> args);
  /// Runs tmux with `args` against the workspace's server.
  ProgramRun tmux(std::vector<std::string> args);

  /// Every path under the home directory, with the content of each file: equal before and
  /// after an operation that must change nothing.
  std::string tree() const;

  std::string recordPath() const { return tmp_.path() + "/codex-record"; }
  void openCodexGate();

 private:
  TempDir tmp_;
  std::string home_;
  EnvChanges env_;
  FakeLinear linear_;
};

/// The content of a file; "" when it cannot be read.
std::string readText(const std::string& path);

/// Waits up to `limit` for the file at `path` to contain `text`; false (and the content in
/// the test log) when it does not.
bool waitForText(const std::string& path, const std::string& text,
                 std::chrono::milliseconds limit = std::chrono::seconds(30));

}  // namespace zindlebot::testing
