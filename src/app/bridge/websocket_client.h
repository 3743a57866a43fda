#pragma once
/// A WebSocket client connection (RFC 6455) over TCP or TLS, on the bridge's event loop.

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <chrono>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/error.h"

namespace zindlebot::bridge {

/// Why a dial failed. `status` is set when the server answered the upgrade request with an
/// HTTP response that did not complete the upgrade: its status code and reason phrase as
/// the server sent them, such as "401 Unauthorized".
struct DialFailure {
  Error error;
  std::optional<std::string> status;
};

struct WebSocketMessage {
  int opcode = 1;  ///< 1 for text, 2 for binary
  std::string data;
};

/// One connection, dialled once, used from one thread. Its error texts never contain the URL
/// or any part of it, since the URL carries the endpoint's access token.
class WebSocketClient {
 public:
  explicit WebSocketClient(const boost::asio::any_io_executor& executor);
  ~WebSocketClient();
  WebSocketClient(const WebSocketClient&) = delete;
  WebSocketClient& operator=(const WebSocketClient&) = delete;

  /// Connects to a "ws" or "wss" URL: name resolution, TCP connection, for "wss" a TLS
  /// handshake that sends the host name (SNI) and verifies the certificate chain against the
  /// system's roots (SSL_CERT_FILE and SSL_CERT_DIR are honoured) and the host name, then
  /// the upgrade request with only the standard headers (no subprotocol, no compression).
  /// `limit` bounds all of it together. No proxy is ever used.
  boost::asio::awaitable<std::expected<void, DialFailure>> dial(
      std::string url, std::chrono::steady_clock::duration limit);

  /// Reads one whole message, text or binary, of any size, waiting as long as it takes.
  /// Inside the read, pings are answered with pongs carrying the same data, and a close
  /// frame with a close frame carrying the peer's status code; the close ends the read
  /// with an error naming that code.
  boost::asio::awaitable<Result<WebSocketMessage>> read();

  /// Writes one text message. One write at a time (a read may run alongside); `text` must
  /// stay valid until the write has ended.
  boost::asio::awaitable<Status> writeText(std::string_view text);

  /// Closes the network connection at once, without a close frame: a dial, read or write
  /// in progress then fails. Safe to call at any time, also more than once.
  void close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zindlebot::bridge
