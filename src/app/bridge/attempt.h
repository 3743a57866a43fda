#pragma once
/// One connection attempt of the bridge: a fresh child server, a fresh WebSocket connection,
/// the relays between them, and the tear-down of both.

#include <boost/asio/awaitable.hpp>
#include <string>
#include <vector>

#include "app/bridge/cancellation.h"
#include "app/bridge/policy.h"
#include "common/error.h"

namespace zindlebot::bridge {

/// What every attempt uses, fixed for the life of the process.
struct AttemptSettings {
  std::string endpoint;  ///< tested by `xiaoZhiEndpoint`; never logged
  std::string command;   ///< the child's executable, a path or a name found on PATH
  std::vector<std::string> arguments;
  bool debug = false;
  bool audit = false;
  bridgePolicy policy;
};

/// Starts the child with three pipes, copies its standard error into the log, dials the
/// endpoint (15 s for all of it), logs the start lines and relays until the first relay
/// result, which it gives back. Gives no error once `cancellation` is set, which kills the
/// child and closes the connection at once. Every way out closes the connection without a
/// close frame, then closes the child's standard input, kills the child, reaps it and waits
/// for every task of the attempt to end. Errors: the child's start error as it stands,
/// "websocket dial failed: ..." (with "; status=CODE REASON" when the server refused the
/// upgrade with an HTTP response), or a relay's result.
boost::asio::awaitable<Status> runBridgeOnce(Cancellation& cancellation,
                                             const AttemptSettings& settings);

}  // namespace zindlebot::bridge
