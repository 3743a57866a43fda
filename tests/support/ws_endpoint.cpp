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
  port_ = memberJSON(listening, "port");
}

WsEndpoint::~WsEndpoint() { session_->closeInput(); }

std::string WsEndpoint::url(const std::string& pathAndQuery) const {
  return "ws://127.0.0.1:" + port_ + pathAndQuery;
}

json::Value WsEndpoint::next(std::chrono::milliseconds limit) {
  std::optional<std::string> line = session_->readLine(limit);
  if (!line) {
    ADD_FAILURE() << "the WebSocket endpoint reported nothing; its stderr: "
                  << session_->errorOutput();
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
  return parseAnswer(memberText(expect("message", limit), "data"));
}

void WsEndpoint::sendText(const std::string& text) {
  session_->writeLine(json::write(json::Object{{"op", "send_text"}, {"data", text}}));
}

}  // namespace zindlebot::testing
