/*
 * Answers MCP "tools/call" requests. handleToolCall decodes the params, finds the tool by name in
 * a ToolTable, runs its handler and encodes either a one-item text-content result or a JSON-RPC
 * error. `shippedTools` holds the production table in a function-local static, and `greet` is the
 * ping tool's handler.
 */
#include "app/tool_dispatch.h"

#include "app/linear_tools.h"
#include "app/ticket_tools.h"
#include "common/jsonrpc.h"
#include "search/search.h"

namespace zindlebot::app {

namespace {

// These are the JSON-RPC 2.0 codes for invalid params and internal error.
constexpr int invalidParams = -32602;
constexpr int internalError = -32603;

std::string errorAnswer(const std::optional<json::Value>& id, int code, std::string message) {
  return jsonrpc::encodeResponse({id, std::nullopt, jsonrpc::rpcError{code, std::move(message)}});
}

// The MCP text-content result: one text item.
json::Value textContent(std::string text) {
  json::Object item{{"text", json::Value(std::move(text))}, {"type", json::Value("text")}};
  return json::Value(
      json::Object{{"content", json::Value(json::Array{json::Value(std::move(item))})}});
}

}  // namespace

Result<std::string> greet(const ToolArguments& args) {
  // When the name is absent or empty, the greeting falls back to "ZindleBot", so this handler
  // always succeeds.
  std::string name = stringArgument(args, "name").value_or("");
  if (name.empty()) {
    name = "ZindleBot";
  }
  return "Hello " + name + ", this comes from Tavres' Zu MCP.";
}

const ToolTable& shippedTools() {
  // The list-teams handler ignores its arguments, so a lambda adapts linearListTeams to the
  // ToolHandler signature.
  static const ToolTable tools = {
      {"web_search", search::SearchInternet},
      {"zindlebot_ping", greet},
      {"dev_project_resolve", resolveProject},
      {"dev_linear_list_teams", [](const ToolArguments&) { return linearListTeams(); }},
      {"dev_linear_start_ticket", startTicketWork},
      {"dev_linear_finish_ticket", finishIssue},
  };
  return tools;
}

std::string handleToolCall(const ToolTable& tools, const std::optional<json::Value>& id,
                           const std::optional<std::string>& params) {
  // Absent params are treated exactly like params that fail to decode, and both get -32602.
  std::optional<jsonrpc::toolCallParams> call =
      params ? jsonrpc::decodeToolCallParams(*params) : std::nullopt;
  if (!call) {
    return errorAnswer(id, invalidParams, "Invalid tool call parameters");
  }
  // Lookup is a linear scan by exact name, and the first matching entry wins.
  for (const Tool& tool : tools) {
    if (tool.name != call->name) {
      continue;
    }
    Result<std::string> text = tool.handler(call->arguments);
    // A handler error becomes -32603 carrying only the error's text; any sentinel identity is not
    // passed on.
    if (!text) {
      return errorAnswer(id, internalError, text.error().text());
    }
    return jsonrpc::encodeResponse({id, textContent(std::move(*text)), std::nullopt});
  }
  return errorAnswer(id, invalidParams, "Unknown tool: " + call->name);
}

}  // namespace zindlebot::app
