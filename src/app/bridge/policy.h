#pragma once
/// What may cross the bridge between the XiaoZhi endpoint and the local MCP server, and in
/// what form: inbound requests are checked and re-encoded, outbound lines are cut and
/// redacted.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/bridge/records.h"
#include "common/json.h"

namespace zindlebot::bridge {

/// The outcome of `filterInbound`: either bytes to forward (one line of compact JSON, without
/// its line feed) with `forward` set, or a denial to send back to the peer with `forward`
/// clear and `bytes` empty.
struct InboundResult {
  std::string bytes;
  std::optional<response> denial;
  bool forward = false;
};

/// The bridge's one setting. Made once at start and shared read-only by both relays, which
/// may call it concurrently.
struct bridgePolicy {
  bool allowDevMutations = false;

  /// Whether a tool may cross, by exact name: ping, team listing, project resolution and
  /// ticket start always; ticket finish only with mutations allowed; nothing else.
  bool toolVisible(std::string_view name) const;

  /// The names that may cross, in a fixed order, ticket finish last when allowed.
  std::vector<std::string> visibleToolNames() const;

  /// Decides one message from the WebSocket. What is forwarded is always freshly encoded,
  /// never the peer's bytes: unknown members are dropped, a tool call's arguments are
  /// re-encoded (numbers as 64-bit floats), and with mutations off a ticket start is forced
  /// into a dry run without a Codex prompt. Any bytes are accepted.
  InboundResult filterInbound(std::string_view message) const;

  /// Shapes one line from the child for the WebSocket: the tool list is cut to the tools
  /// that may cross and some texts rewritten, then everything but the top-level "id" is
  /// redacted. A line that is not a JSON object is sent in its redacted text form. Never
  /// refuses; any bytes are accepted.
  std::string filterOutbound(std::string_view line) const;
};

bridgePolicy newBridgePolicy(bool allowDevMutations);

/// A denial: a response holding only the error, with the given ID or none.
response bridgeError(std::optional<json::Value> id, int64_t code, std::string message);

/// Cuts and rewrites the tool list of a message whose "result" holds a "tools" list; leaves
/// any other message unchanged.
void filterToolsListForBridge(json::Object& message, const bridgePolicy& policy);

/// A string that, trimmed of white space, contains "/" or "\" or begins with "~". Values of
/// other types are never path-like.
bool bridgeProjectValueIsPath(const json::Value& value);

/// Whether the "query" argument of a project resolution is path-like.
bool bridgeProjectQueryIsPath(const json::Object& arguments);

}  // namespace zindlebot::bridge
