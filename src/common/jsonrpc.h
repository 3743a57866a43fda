#pragma once
/// JSON-RPC 2.0 records of the MCP wire, as the server and the bridge read and write them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/json.h"

namespace zindlebot::jsonrpc {

/// One decoded request. `params` is held as compact JSON text, undecoded: only a tool call's
/// params are looked into, and then by `decodeToolCallParams`.
struct request {
  std::string jsonrpc;
  std::optional<json::Value> id;  ///< nullopt when absent or null: the request has no ID
  std::string method;
  std::optional<std::string> params;  ///< nullopt when absent; JSON null is kept as "null"
};

struct rpcError {
  int64_t code = 0;
  std::string message;
};

/// One answer. Written with "jsonrpc" "2.0" and only the members that are set.
struct response {
  std::optional<json::Value> id;  ///< nullopt: no ID
  std::optional<json::Value> result;
  std::optional<rpcError> error;
};

/// The params of "tools/call". Argument numbers are 64-bit floats.
struct toolCallParams {
  std::string name;
  json::Object arguments;
};

/// Reads a decoded message as a request. nullopt when it is not an object, or "jsonrpc" or
/// "method" is neither a string nor null. Members other than the four are ignored.
std::optional<request> decodeRequest(json::Value message);

/// Reads params text as `toolCallParams`: an object or null, "name" a string or null,
/// "arguments" an object or null (null and absent give an empty map). nullopt otherwise, and
/// also when a number inside "arguments" does not fit a 64-bit float.
std::optional<toolCallParams> decodeToolCallParams(std::string_view params);

/// Reads a decoded message as a response. The message must have been read with exact-text
/// numbers, so that a non-integer error code ("1.0", "1e3") is told apart and refused as it
/// would be by a reader of the record. nullopt when it is not an object, "jsonrpc" is not a
/// string or null, or "error" is neither null nor an object with an integer "code" and a
/// string (or null) "message". A null "id" or "result" counts as absent.
std::optional<response> decodeResponse(json::Value message);

/// Compact JSON with members "jsonrpc", "id", "method", "params" in this order; "id" and
/// "params" left out when absent.
std::string encodeRequest(const request& req);

/// Compact JSON with members "name" and "arguments" in this order, argument keys sorted.
std::string encodeToolCallParams(const toolCallParams& params);

/// Compact JSON with members "jsonrpc" ("2.0"), "id", "result", "error" in this order, each
/// of the last three left out when absent; an error holds "code" then "message".
std::string encodeResponse(const response& resp);

}  // namespace zindlebot::jsonrpc
