#pragma once
/// Reading tool-call arguments: a value of the wrong JSON type counts as absent.

#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"

namespace zindlebot {

/// The arguments of one tool call: names to values, numbers decoded as 64-bit floats.
using ToolArguments = json::Object;

/// The string argument `name`, or nullopt when absent or not a string.
std::optional<std::string> stringArgument(const ToolArguments& args, std::string_view name);

/// The number argument `name`, or nullopt when absent or not a number.
std::optional<double> numberArgument(const ToolArguments& args, std::string_view name);

/// The boolean argument `name`, or nullopt when absent or not a boolean.
std::optional<bool> boolArgument(const ToolArguments& args, std::string_view name);

}  // namespace zindlebot
