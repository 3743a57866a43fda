#pragma once
/// Dispatch of "tools/call" requests to the tool handlers.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "common/tool_args.h"

namespace zindlebot::app {

/// A tool's work: one text for the assistant, or an error whose text the client sees.
/// Handlers may run concurrently with each other and with themselves.
using ToolHandler = std::function<Result<std::string>(const ToolArguments&)>;

struct Tool {
  std::string name;
  ToolHandler handler;
};
using ToolTable = std::vector<Tool>;

/// The handlers of the six catalogued tools.
const ToolTable& shippedTools();

/// The greeting tool: never fails.
Result<std::string> greet(const ToolArguments& args);

/// Decodes the params of one "tools/call" (compact JSON text; absent is not the same as
/// null), runs the named handler and returns the answer line (without line feed): the text content,
/// -32602 for params that do not fit or an unknown tool, -32603 with the tool's error text.
std::string handleToolCall(const ToolTable& tools, const std::optional<json::Value>& id,
                           const std::optional<std::string>& params);

}  // namespace zindlebot::app
