#include <signal.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "app/bridge/attempt.h"
#include "app/bridge/bridge.h"
#include "app/bridge/bridge_settings.h"
#include "app/bridge/cancellation.h"
#include "app/bridge/reconnect.h"
#include "common/flags.h"
#include "common/log.h"
#include "common/text.h"

namespace zindlebot::bridge {

namespace asio = boost::asio;

namespace {

/// Runs the reconnect loop on one event loop whose SIGINT and SIGTERM handling cancels it.
/// Signals stay caught, to no effect, until the loop has ended; then they get their default
/// action back.
Status runUntilStopped(const AttemptSettings& settings, bool reconnect) {
  asio::io_context events;
  asio::signal_set signals(events, SIGINT, SIGTERM);
  Cancellation cancellation;
  signals.async_wait([&cancellation](const boost::system::error_code& ec, int) {
    if (!ec) {
      cancellation.cancel();
    }
  });
  Status result;
  asio::co_spawn(events, runBridgeWithReconnect(cancellation, settings, reconnect),
                 [&](const std::exception_ptr& error, Status loopResult) {
                   if (error) {
                     std::rethrow_exception(error);
                   }
                   result = std::move(loopResult);
                   signals.cancel();
                 });
  events.run();
  return result;
}

}  // namespace

void runBridge(const std::vector<std::string>& args) {
  std::string ws;
  std::string mcpCommand;
  std::string mcpArgs;
  bool debug = false;
  bool audit = false;
  bool reconnect = true;
  bool allowDevMutations = false;
  FlagSet flags("bridge");
  flags.stringFlag("ws", &ws, "", "full XiaoZhi MCP WebSocket URL from the Android app");
  flags.stringFlag("mcp-command", &mcpCommand, "",
                   "local MCP server command; defaults to this binary");
  flags.stringFlag("mcp-args", &mcpArgs, "serve", "local MCP server args, separated by spaces");
  flags.boolFlag("debug", &debug, false, "log JSON-RPC traffic without the WebSocket token");
  flags.boolFlag("audit", &audit, false,
                 "log redacted summaries of MCP traffic crossing the XiaoZhi bridge");
  flags.boolFlag("reconnect", &reconnect, true,
                 "automatically reconnect when the WebSocket closes");
  flags.boolFlag("allow-dev-mutations", &allowDevMutations, false,
                 "allow XiaoZhi bridge calls to create worktrees, start Codex, or write ticket "
                 "completion logs");
  flags.parseOrExit(args);

  // The store is asked even when --ws is given: a machine without the store tool is an
  // error to report, while an absent entry is not.
  Result<std::string> stored = loadStoredXiaoZhiURL();
  if (!stored) {
    exitWithError(stored.error().text());
  }
  Result<std::string> endpoint = xiaoZhiEndpoint(firstNonEmpty({ws, *stored}));
  if (!endpoint) {
    exitWithError(endpoint.error().text());
  }
  AttemptSettings settings{
      .endpoint = *endpoint,
      .command = firstNonEmpty({mcpCommand, defaultSelfCommand()}),
      .arguments = splitArgs(mcpArgs),
      .debug = debug,
      .audit = audit,
      .policy = newBridgePolicy(allowDevMutations),
  };

  // A child that has gone away must show up as a failed write, not end the bridge.
  // Cannot fail for a valid signal number and SIG_IGN, so the old handler is of no use.
  (void)signal(SIGPIPE, SIG_IGN);
  Status result;
  try {
    result = runUntilStopped(settings, reconnect);
  } catch (const std::exception& e) {
    exitWithError(std::string("bridge: ") + e.what());
  }
  if (!result) {
    exitWithError(result.error().text());
  }
}

}  // namespace zindlebot::bridge
