#include "app/tool_dispatch.h"

#include "app/linear_tools.h"
#include "app/rpc.h"
#include "app/ticket_tools.h"
#include "search/search.h"

namespace zindlebot::app {

namespace {

constexpr int invalidParams = -32602;
constexpr int internalError = -32603;

struct ToolCall {
  std::string name;
  ToolArguments arguments;
};

// Params must be an object (or null, which is an empty call) with a string "name" and an
// object "arguments"; null members count as absent. Argument numbers become floats, and a
// number no float can hold makes the params unusable.
std::optional<ToolCall> decodeToolCall(const json::Value& params) {
  ToolCall call;
  if (params.isNull()) {
    return call;
  }
  if (params.object() == nullptr) {
    return std::nullopt;
  }
  if (const json::Value* name = params.find("name"); name != nullptr && !name->isNull()) {
    if (name->string() == nullptr) {
      return std::nullopt;
    }
    call.name = *name->string();
  }
  if (const json::Value* arguments = params.find("arguments");
      arguments != nullptr && !arguments->isNull()) {
    if (arguments->object() == nullptr) {
      return std::nullopt;
    }
    auto asFloats = json::toFloatNumbers(*arguments);
    if (!asFloats) {
      return std::nullopt;
    }
    call.arguments = std::move(*asFloats->object());
  }
  return call;
}

}  // namespace

Result<std::string> greet(const ToolArguments& args) {
  std::string name = stringArgument(args, "name").value_or("");
  if (name.empty()) {
    name = "ZindleBot";
  }
  return "Hello " + name + ", this comes from Tavres' Zu MCP.";
}

const ToolTable& shippedTools() {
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

std::string handleToolCall(const ToolTable& tools, const json::Value& id,
                           const std::optional<json::Value>& params) {
  std::optional<ToolCall> call = params ? decodeToolCall(*params) : std::nullopt;
  if (!call) {
    return encodeError(id, {invalidParams, "Invalid tool call parameters"});
  }
  for (const Tool& tool : tools) {
    if (tool.name != call->name) {
      continue;
    }
    Result<std::string> text = tool.handler(call->arguments);
    if (!text) {
      return encodeError(id, {internalError, text.error().text()});
    }
    return encodeResult(id, textContent(std::move(*text)));
  }
  return encodeError(id, {invalidParams, "Unknown tool: " + call->name});
}

}  // namespace zindlebot::app
