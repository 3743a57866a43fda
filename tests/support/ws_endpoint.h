#pragma once
/// An independent WebSocket server standing in for the XiaoZhi endpoint: Python's websockets
/// (tests/fixtures/bridge/ws_endpoint.py), driven through its standard streams.

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "common/json.h"
#include "support/program.h"

namespace zindlebot::testing {

class WsEndpoint {
 public:
  /// Starts the server on 127.0.0.1 with the fixture's `options` (such as --tls CERT KEY)
  /// and waits until it listens.
  explicit WsEndpoint(const std::vector<std::string>& options = {}, const EnvChanges& env = {});
  ~WsEndpoint();
  WsEndpoint(const WsEndpoint&) = delete;
  WsEndpoint& operator=(const WsEndpoint&) = delete;

  /// "ws://127.0.0.1:PORT" followed by `pathAndQuery`; another scheme ("wss" with the
  /// fixture's --tls) or host name (one the certificate names) where given.
  std::string url(const std::string& pathAndQuery, const std::string& scheme = "ws",
                  const std::string& host = "127.0.0.1") const;

  /// The next event the fixture reports; a null value and a test failure when none comes
  /// within `limit`.
  json::Value next(std::chrono::milliseconds limit = std::chrono::seconds(20));

  /// The next event, which must be named `name`.
  json::Value expect(const std::string& name,
                     std::chrono::milliseconds limit = std::chrono::seconds(20));

  /// The data of the next event, which must be a message from the client, decoded.
  json::Value message(std::chrono::milliseconds limit = std::chrono::seconds(20));

  /// Sends a text or binary message on the most recent connection.
  void sendText(const std::string& text);
  void sendBinary(const std::string& bytes);

  /// Any other instruction of the fixture, such as a ping or a close frame.
  void command(const json::Object& instruction);

 private:
  std::unique_ptr<Session> session_;
  std::string port_;
};

}  // namespace zindlebot::testing
