// One input line of the MCP server, as a client could send it: whatever the bytes, the
// server either stays silent or answers with exactly one line of valid JSON, and a tool call
// it accepts is answered the same way.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/mcp_server.h"
#include "app/tool_dispatch.h"
#include "common/json.h"

namespace {

void checkAnswerLine(const std::string& line) {
  if (line.find('\n') != std::string::npos) std::abort();
  if (!zindlebot::json::parseExact(line, zindlebot::json::NumberMode::ExactText)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The greeting is the one tool that needs nothing outside the process.
  static const zindlebot::app::ToolTable tools = {{"zindlebot_ping", zindlebot::app::greet}};
  std::string_view line(reinterpret_cast<const char*>(data), size);
  zindlebot::app::LineOutcome outcome = zindlebot::app::handleLine(line);
  if (outcome.answer && outcome.toolCall) std::abort();
  if (outcome.answer) checkAnswerLine(*outcome.answer);
  if (outcome.toolCall) {
    checkAnswerLine(
        zindlebot::app::handleToolCall(tools, outcome.toolCall->id, outcome.toolCall->params));
  }
  return 0;
}
