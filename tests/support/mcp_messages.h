#pragma once
/// Building MCP requests and reading MCP answers in tests.

#include <string>
#include <string_view>

#include "common/json.h"

namespace zindlebot::testing {

/// One "tools/call" request line (without line feed) for tool `name` with `arguments`.
std::string toolCallLine(const json::Value& id, const std::string& name,
                         const json::Object& arguments);

/// One request line with `method` and, unless null, `params`.
std::string requestLine(const json::Value& id, const std::string& method,
                        const json::Value& params = nullptr);

/// Exactly one JSON value (numbers as exact text); a null value and a test failure otherwise.
json::Value parseAnswer(const std::string& line);

/// The string member `key` of an object; "" when absent or not a string.
std::string memberText(const json::Value& object, std::string_view key);

/// The JSON text of member `key` ("" when absent): for IDs and numbers.
std::string memberJSON(const json::Value& object, std::string_view key);

/// The text of an answer's first text content item; "" when there is none.
std::string answerText(const json::Value& answer);

/// The message of an answer's error; "" when it has none.
std::string answerError(const json::Value& answer);

/// The code of an answer's error as JSON text; "" when it has none.
std::string answerErrorCode(const json::Value& answer);

}  // namespace zindlebot::testing
