/*
 * Builds JSON-RPC request lines for tests and pulls fields out of parsed answers. The readers
 * return empty strings for any missing part instead of failing, so a test compares against
 * expected text and reports a mismatch rather than stopping on a null member.
 */
#include "support/mcp_messages.h"

#include <gtest/gtest.h>

namespace zindlebot::testing {

std::string requestLine(const json::Value& id, const std::string& method,
                        const json::Value& params) {
  json::Object request{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}};
  // When params is null, the member is left out entirely rather than written as null.
  if (!params.isNull()) request["params"] = params;
  return json::write(request);
}

std::string toolCallLine(const json::Value& id, const std::string& name,
                         const json::Object& arguments) {
  // The tool name and its arguments go inside params, under the method "tools/call".
  return requestLine(id, "tools/call", json::Object{{"name", name}, {"arguments", arguments}});
}

json::Value parseAnswer(const std::string& line) {
  // ExactText keeps numbers as their exact text, so ids and codes compare exactly. When parsing
  // fails, the test records a non-fatal failure and gets a null Value.
  Result<json::Value> value = json::parseExact(line, json::NumberMode::ExactText);
  EXPECT_TRUE(value.has_value()) << "not one JSON value: " << line;
  return value ? *value : json::Value();
}

std::string memberText(const json::Value& object, std::string_view key) {
  const json::Value* member = object.find(key);
  return member != nullptr && member->string() != nullptr ? *member->string() : std::string();
}

std::string memberJSON(const json::Value& object, std::string_view key) {
  const json::Value* member = object.find(key);
  return member != nullptr ? json::write(*member) : std::string();
}

// Follows result.content[0].text, returning "" when any step is missing or the content array is
// empty.
std::string answerText(const json::Value& answer) {
  const json::Value* result = answer.find("result");
  const json::Value* content = result != nullptr ? result->find("content") : nullptr;
  if (content == nullptr || content->array() == nullptr || content->array()->empty()) return "";
  return memberText(content->array()->front(), "text");
}

std::string answerError(const json::Value& answer) {
  const json::Value* error = answer.find("error");
  return error != nullptr ? memberText(*error, "message") : std::string();
}

std::string answerErrorCode(const json::Value& answer) {
  const json::Value* error = answer.find("error");
  // Returns the code as JSON text: -32603 becomes "-32603".
  return error != nullptr ? memberJSON(*error, "code") : std::string();
}

}  // namespace zindlebot::testing
