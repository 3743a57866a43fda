#include "app/bridge/attempt.h"

#include <signal.h>

#include <boost/asio/posix/stream_descriptor.hpp>
#include <boost/asio/this_coro.hpp>
#include <chrono>
#include <optional>
#include <utility>

#include "app/bridge/async_sync.h"
#include "app/bridge/relays.h"
#include "app/bridge/websocket_client.h"
#include "common/log.h"
#include "common/process.h"
#include "common/text.h"

namespace zindlebot::bridge {

namespace asio = boost::asio;
using Descriptor = asio::posix::stream_descriptor;

namespace {

constexpr std::chrono::seconds kHandshakeLimit{15};

/// The first result of the two relays; later ones are dropped, so neither relay waits.
struct FirstResult {
  explicit FirstResult(const asio::any_io_executor& executor) : arrived(executor) {}
  std::optional<Status> result;
  Notifier arrived;
};

asio::awaitable<void> handIn(asio::awaitable<Status> relay, FirstResult& first) {
  Status result = co_await std::move(relay);
  if (!first.result) {
    first.result = std::move(result);
  }
  first.arrived.notify();
}

std::string dialError(const DialFailure& failure) {
  std::string text = "websocket dial failed: " + failure.error.text();
  if (failure.status) {
    text += "; status=" + *failure.status;
  }
  return text;
}

void closeQuietly(Descriptor& descriptor) {
  boost::system::error_code ignored;
  descriptor.close(ignored);
}

/// What one attempt owns once its child runs. Every task of the attempt refers to it, so it
/// lives until they have all ended.
struct Attempt {
  Attempt(const asio::any_io_executor& executor, const ChildProcess& child)
      : child(child),
        childStdin(executor, child.stdinFd),
        childStdout(executor, child.stdoutFd),
        childStderr(executor, child.stderrFd),
        connection(executor),
        writeLock(executor),
        first(executor),
        tasks(executor) {}

  ChildProcess child;
  Descriptor childStdin;
  Descriptor childStdout;
  Descriptor childStderr;
  WebSocketClient connection;
  AsyncLock writeLock;
  FirstResult first;
  TaskGroup tasks;
};

/// Dials, then relays until the first relay result or the cancellation.
asio::awaitable<Status> connectAndRelay(Cancellation& cancellation, const AttemptSettings& settings,
                                        Attempt& attempt) {
  std::expected<void, DialFailure> dialed =
      co_await attempt.connection.dial(settings.endpoint, kHandshakeLimit);
  if (cancellation.cancelled()) {
    co_return Status{};
  }
  if (!dialed) {
    co_return fail(dialError(dialed.error()));
  }
  logLine("connected to XiaoZhi MCP endpoint");
  logLine("started local MCP server: " + settings.command + " " + join(settings.arguments, " "));
  logLine("bridge policy: allowed tools=" + join(settings.policy.visibleToolNames(), ",") +
          " allow_dev_mutations=" + (settings.policy.allowDevMutations ? "true" : "false"));

  attempt.tasks.spawn(handIn(
      forwardWebSocketToMCP(cancellation, attempt.connection, attempt.childStdin, attempt.writeLock,
                            settings.debug, settings.audit, settings.policy),
      attempt.first));
  attempt.tasks.spawn(handIn(
      forwardMCPToWebSocket(cancellation, attempt.childStdout, attempt.connection,
                            attempt.writeLock, settings.debug, settings.audit, settings.policy),
      attempt.first));
  while (!attempt.first.result && !cancellation.cancelled()) {
    co_await attempt.first.arrived.wait();
  }
  if (cancellation.cancelled()) {
    co_return Status{};
  }
  // The loop above ends only once a result has arrived or the bridge is cancelled.
  co_return *attempt.first.result;  // NOLINT(bugprone-unchecked-optional-access)
}

/// Closes the connection without a close frame, then closes the child's standard input,
/// kills and reaps the child; failures here do not matter. Blocked reads and writes of the
/// tasks fail as their streams close, and the child's output streams are closed once it has
/// been reaped, so every task of the attempt ends.
asio::awaitable<void> tearDown(Attempt& attempt) {
  attempt.connection.close();
  closeQuietly(attempt.childStdin);
  kill(attempt.child.pid, SIGKILL);
  waitChild(attempt.child.pid);
  closeQuietly(attempt.childStdout);
  closeQuietly(attempt.childStderr);
  co_await attempt.tasks.join();
}

}  // namespace

asio::awaitable<Status> runBridgeOnce(Cancellation& cancellation, const AttemptSettings& settings) {
  std::vector<std::string> argv{settings.command};
  argv.insert(argv.end(), settings.arguments.begin(), settings.arguments.end());
  Result<ChildProcess> child = startChild(argv);
  if (!child) {
    co_return fail(child.error());
  }
  Attempt attempt(co_await asio::this_coro::executor, *child);
  attempt.tasks.spawn(logLines("mcp stderr", attempt.childStderr));
  Status result;
  {
    // A stop kills the child at once and breaks off the dial or the wait for the relays.
    auto stop = cancellation.onCancel([&attempt] {
      kill(attempt.child.pid, SIGKILL);
      attempt.connection.close();
      attempt.first.arrived.notify();
    });
    result = co_await connectAndRelay(cancellation, settings, attempt);
  }
  co_await tearDown(attempt);
  co_return result;
}

}  // namespace zindlebot::bridge
