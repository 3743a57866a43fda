/*
 * Relays traffic between a WebSocket peer and a child process's standard streams. One coroutine
 * reads peer messages, passes them through the policy, writes allowed ones to the child's stdin as
 * newline-ended lines and answers denials itself. Another splits the child's stdout into lines and
 * sends each one, after the outbound filter, as a message. Both send to the peer only through one
 * shared write lock, so their writes do not interleave. A third coroutine only logs the child's
 * standard error.
 */
#include "app/bridge/relays.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "app/bridge/audit.h"
#include "app/bridge/log_text.h"
#include "app/bridge/records.h"
#include "app/bridge/redaction.h"
#include "common/line_splitter.h"
#include "common/log.h"

namespace zindlebot::bridge {

namespace asio = boost::asio;

namespace {

// Completion results come back as (error, value) tuples instead of exceptions, so each read and
// write checks its own error code.
constexpr auto useAwaitable = asio::as_tuple(asio::use_awaitable);

/// The longest line of the child's output, line feed excluded, that the relays accept.
constexpr size_t kLineLimit = 65535;
constexpr size_t kReadSize = size_t{64} * 1024;

/// One text message to the peer under the write lock, held for this write only.
asio::awaitable<Status> writeLocked(WebSocketClient& connection, AsyncLock& writeLock,
                                    std::string_view text) {
  AsyncLock::Held held = co_await writeLock.lock();
  co_return co_await connection.writeText(text);
}

/// Handles one data message from the peer. Gives the relay's result when it must end.
asio::awaitable<std::optional<Status>> relayInbound(const std::string& message,
                                                    WebSocketClient& connection,
                                                    asio::posix::stream_descriptor& childStdin,
                                                    AsyncLock& writeLock, bool debug, bool audit,
                                                    const bridgePolicy& policy) {
  // The decision is applied in two independent steps below, a denial answer to the peer and a
  // forward to the child, and both logs run before either write.
  InboundResult decision = policy.filterInbound(message);
  if (debug) {
    logLine("<< ws " + trimForLog(redactBridgePayload(message)));
  }
  if (audit) {
    logBridgeAudit("ws->mcp", message, decision.denial, decision.bytes, decision.forward);
  }
  if (decision.denial) {
    std::string answer = encodeResponse(*decision.denial);
    if (debug) {
      logLine(">> bridge-policy " + trimForLog(redactBridgePayload(answer)));
    }
    answer += '\n';
    Status written = co_await writeLocked(connection, writeLock, answer);
    if (!written) {
      co_return fail(written.error().wrap("write bridge policy response"));
    }
  }
  if (decision.forward) {
    // Each forwarded message is ended by a line feed, the same framing the outbound side splits
    // the child's output on.
    decision.bytes += '\n';
    auto [ec, size] =
        co_await asio::async_write(childStdin, asio::buffer(decision.bytes), useAwaitable);
    if (ec) {
      co_return fail("write mcp stdin: " + ec.message());
    }
  }
  co_return std::nullopt;
}

/// Handles one line of the child's output. Gives the relay's result when it must end.
asio::awaitable<std::optional<Status>> relayOutbound(const Cancellation& cancellation,
                                                     const std::string& line,
                                                     WebSocketClient& connection,
                                                     AsyncLock& writeLock, bool debug, bool audit,
                                                     const bridgePolicy& policy) {
  // A cancellation seen here ends the relay without an error, dropping this line and any after it.
  if (cancellation.cancelled()) {
    co_return Status{};
  }
  // Empty lines, such as one between two consecutive line feeds, are skipped rather than sent as
  // empty messages.
  if (line.empty()) {
    co_return std::nullopt;
  }
  std::string outgoing = policy.filterOutbound(line);
  if (debug) {
    logLine(">> mcp " + trimForLog(redactBridgePayload(outgoing)));
  }
  if (audit) {
    // The audit records the child's line before filtering, with the filtered text as what was
    // sent.
    logBridgeAudit("mcp->ws", line, std::nullopt, outgoing, true);
  }
  Status written = co_await writeLocked(connection, writeLock, outgoing);
  if (!written) {
    co_return fail(written.error().wrap("write websocket"));
  }
  co_return std::nullopt;
}

/// Logs one line of the child's standard error, in pieces of at most the line limit.
void logPieces(const std::string& prefix, std::string_view line) {
  // A do-while, so an empty line still logs its prefix once. A line of 70,000 bytes logs as 65,535
  // bytes and then 4,465.
  do {
    std::string_view piece = line.substr(0, kLineLimit);
    logLine(prefix + ": " + std::string(piece));
    line.remove_prefix(piece.size());
  } while (!line.empty());
}

}  // namespace

asio::awaitable<Status> forwardWebSocketToMCP(const Cancellation& cancellation,
                                              WebSocketClient& connection,
                                              asio::posix::stream_descriptor& childStdin,
                                              AsyncLock& writeLock, bool debug, bool audit,
                                              const bridgePolicy& policy) {
  for (;;) {
    if (cancellation.cancelled()) {
      co_return Status{};
    }
    Result<WebSocketMessage> message = co_await connection.read();
    if (!message) {
      co_return fail(message.error().wrap("read websocket"));
    }
    // Only text (1) and binary (2) data frames are relayed; any other frame type read here is
    // skipped.
    if (message->opcode != 1 && message->opcode != 2) {
      if (debug) {
        logLine("<< ignored websocket frame type=" + std::to_string(message->opcode) +
                " bytes=" + std::to_string(message->data.size()));
      }
      continue;
    }
    std::optional<Status> end = co_await relayInbound(message->data, connection, childStdin,
                                                      writeLock, debug, audit, policy);
    if (end) {
      co_return *end;
    }
  }
}

asio::awaitable<Status> forwardMCPToWebSocket(const Cancellation& cancellation,
                                              asio::posix::stream_descriptor& childStdout,
                                              WebSocketClient& connection, AsyncLock& writeLock,
                                              bool debug, bool audit, const bridgePolicy& policy) {
  LineSplitter lines(kLineLimit);
  std::vector<char> chunk(kReadSize);
  std::string line;
  for (;;) {
    LineSplitter::Status status;
    // Complete lines already buffered are sent before the next read, so none waits on more input.
    while ((status = lines.next(line)) == LineSplitter::Status::Line) {
      std::optional<Status> end =
          co_await relayOutbound(cancellation, line, connection, writeLock, debug, audit, policy);
      if (end) {
        co_return *end;
      }
    }
    // A line over the limit with no line feed yet ends the relay with an error instead of growing
    // the buffer.
    if (status == LineSplitter::Status::TooLong) {
      co_return fail("read mcp stdout: line longer than " + std::to_string(kLineLimit) + " bytes");
    }
    auto [ec, size] = co_await childStdout.async_read_some(asio::buffer(chunk), useAwaitable);
    // Bytes are fed before the error is looked at, since a read can deliver data together with its
    // error.
    lines.feed(std::string_view(chunk.data(), size));
    if (ec == asio::error::eof) {
      // At end of file, a final line without a line feed is still relayed. The relay then ends
      // with the error "EOF", even when that send succeeded.
      if (std::optional<std::string> last = lines.finish()) {
        std::optional<Status> end = co_await relayOutbound(cancellation, *last, connection,
                                                           writeLock, debug, audit, policy);
        if (end) {
          co_return *end;
        }
      }
      co_return fail("EOF");
    }
    if (ec) {
      co_return fail("read mcp stdout: " + ec.message());
    }
  }
}

// Keeps the unfinished tail of the stream in pending between reads. After each read, any tail
// longer than the limit is logged in limit-sized pieces without waiting for its line feed.
asio::awaitable<void> logLines(std::string prefix, asio::posix::stream_descriptor& stream) {
  std::vector<char> chunk(kReadSize);
  std::string pending;
  for (;;) {
    auto [ec, size] = co_await stream.async_read_some(asio::buffer(chunk), useAwaitable);
    pending.append(chunk.data(), size);
    size_t start = 0;
    for (size_t lf; (lf = pending.find('\n', start)) != std::string::npos; start = lf + 1) {
      std::string_view piece(pending.data() + start, lf - start);
      // A carriage return before the line feed is dropped, so CRLF output logs without it.
      if (!piece.empty() && piece.back() == '\r') {
        piece.remove_suffix(1);
      }
      logPieces(prefix, piece);
    }
    pending.erase(0, start);
    while (pending.size() > kLineLimit) {
      logPieces(prefix, std::string_view(pending).substr(0, kLineLimit));
      pending.erase(0, kLineLimit);
    }
    // Any read error ends the logging; only at end of file is a remaining partial line logged
    // first.
    if (ec) {
      if (ec == asio::error::eof && !pending.empty()) {
        logPieces(prefix, pending);
      }
      co_return;
    }
  }
}

}  // namespace zindlebot::bridge
