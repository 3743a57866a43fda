#pragma once
/// JSON-RPC 2.0 records of the MCP wire: one decoded request line, one answer line.

#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"

namespace zindlebot::app {

/// One decoded input line. Numbers anywhere in it keep their exact source text, so an ID
/// goes back byte for byte.
struct Request {
  std::string jsonrpc;  ///< read but not validated
  json::Value id;       ///< null when absent or null: the request has no ID
  std::string method;
  std::optional<json::Value> params;  ///< absent is not the same as null
};

/// Decodes the first JSON value of `line` as a request. nullopt for anything that is not an
/// object with string (or null) "jsonrpc" and "method" members; such lines are dropped.
std::optional<Request> decodeRequest(std::string_view line);

struct RpcError {
  int code;
  std::string message;
};

/// One answer line, without its line feed: "jsonrpc", then "id" unless the request had
/// none, then exactly one of "result" and "error".
std::string encodeResult(const json::Value& id, const json::Value& result);
std::string encodeError(const json::Value& id, const RpcError& error);

/// The MCP text-content result holding one text item.
json::Value textContent(std::string text);

}  // namespace zindlebot::app
