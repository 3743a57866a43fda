/*
 * Runs the Python WebSocket fixture as a child process and talks to it in JSON lines: instructions
 * go to its standard input, and each line it prints is one event. The constructor blocks until the
 * first event, "listening", arrives and takes the port from it, so url() works as soon as
 * construction returns. message builds on expect, and expect builds on next, each adding one
 * check.
 */
#include "support/ws_endpoint.h"

#include <gtest/gtest.h>

#include "support/mcp_messages.h"

namespace zindlebot::testing {

WsEndpoint::WsEndpoint(const std::vector<std::string>& options, const EnvChanges& env) {
  std::vector<std::string> argv = {"/usr/bin/python3", std::string(ZINDLEBOT_SOURCE_DIR) +
                                                           "/tests/fixtures/bridge/ws_endpoint.py"};
  argv.insert(argv.end(), options.begin(), options.end());
  session_ = std::make_unique<Session>(argv, env);
  json::Value listening = expect("listening");
  // The port is kept as the member's JSON text, which url() pastes in without any conversion.
  port_ = memberJSON(listening, "port");
}

WsEndpoint::~WsEndpoint() { session_->closeInput(); }

std::string WsEndpoint::url(const std::string& pathAndQuery, const std::string& scheme,
                            const std::string& host) const {
  return scheme + "://" + host + ":" + port_ + pathAndQuery;
}

json::Value WsEndpoint::next(std::chrono::milliseconds limit) {
  std::optional<std::string> line = session_->readLine(limit);
  if (!line) {
    ADD_FAILURE() << "the WebSocket endpoint reported nothing; its stderr: "
                  << session_->errorOutput();
    // A null value lets the calling test continue; the failure has already been recorded together
    // with the fixture's stderr.
    return json::Value();
  }
  return parseAnswer(*line);
}

json::Value WsEndpoint::expect(const std::string& name, std::chrono::milliseconds limit) {
  json::Value event = next(limit);
  EXPECT_EQ(memberText(event, "event"), name) << json::write(event);
  return event;
}

json::Value WsEndpoint::message(std::chrono::milliseconds limit) {
  // A message event carries the client's frame as text in "data", which is parsed a second time to
  // give the decoded JSON.
  return parseAnswer(memberText(expect("message", limit), "data"));
}

void WsEndpoint::sendText(const std::string& text) {
  command({{"op", "send_text"}, {"data", text}});
}

void WsEndpoint::sendBinary(const std::string& bytes) {
  command({{"op", "send_binary"}, {"data", bytes}});
}

void WsEndpoint::command(const json::Object& instruction) {
  session_->writeLine(json::write(json::Value(instruction)));
}

}  // namespace zindlebot::testing
