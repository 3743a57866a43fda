#pragma once
/// The tasks that carry traffic during one connection attempt: the two relays between the
/// WebSocket and the child MCP server, and the copier of the child's standard error.

#include <boost/asio/awaitable.hpp>
#include <boost/asio/posix/stream_descriptor.hpp>
#include <string>

#include "app/bridge/async_sync.h"
#include "app/bridge/cancellation.h"
#include "app/bridge/policy.h"
#include "app/bridge/websocket_client.h"
#include "common/error.h"

namespace zindlebot::bridge {

/// Carries each WebSocket message (text or binary alike) through `filterInbound`: forwarded
/// messages go to the child's standard input as one line each, refusals straight back to
/// the peer as one text message under `writeLock`. Logs "<< ws", the audit line and
/// ">> bridge-policy" as the switches say. Tests the cancellation before every read and
/// returns no error once it is set; otherwise runs until a read or write fails, giving
/// "read websocket: ...", "write bridge policy response: ..." or "write mcp stdin: ...".
/// Never closes what it is given.
boost::asio::awaitable<Status> forwardWebSocketToMCP(
    const Cancellation& cancellation, WebSocketClient& connection,
    boost::asio::posix::stream_descriptor& childStdin, AsyncLock& writeLock, bool debug, bool audit,
    const bridgePolicy& policy);

/// Carries each line of the child's standard output (at most 65,535 bytes before its line
/// feed, a carriage return before the line feed dropped, empty lines skipped) through
/// `filterOutbound` to the WebSocket as one text message, under `writeLock`. Logs ">> mcp"
/// and the audit line as the switches say. Tests the cancellation for every line and returns
/// no error once it is set; otherwise gives "EOF" at the end of the output, "read mcp
/// stdout: ..." for an over-long line or a read error, "write websocket: ..." for a failed
/// write. Never closes what it is given.
boost::asio::awaitable<Status> forwardMCPToWebSocket(
    const Cancellation& cancellation, boost::asio::posix::stream_descriptor& childStdout,
    WebSocketClient& connection, AsyncLock& writeLock, bool debug, bool audit,
    const bridgePolicy& policy);

/// Logs every line of `stream` as "PREFIX: line" until it ends or a read fails, then returns
/// without a word. Empty lines are logged too. A line longer than 65,535 bytes is logged in
/// pieces of that size, so that the stream is always read to its end and the writer never
/// blocks on a full pipe.
boost::asio::awaitable<void> logLines(std::string prefix,
                                      boost::asio::posix::stream_descriptor& stream);

}  // namespace zindlebot::bridge
