/*
 * Decides, for each message from the remote peer, whether to forward it or to answer with a
 * JSON-RPC error. filterInbound parses the frame and checks the envelope. Methods other than
 * tools/call pass through. For tools/call it applies the tool allow list and the path checks, and
 * it forces a dry run when mutations are off. Both forwarding paths re-encode the decoded request,
 * so forwarded bytes are never the peer's raw text.
 */
#include "app/bridge/policy.h"
#include "app/bridge/tool_names.h"

namespace zindlebot::bridge {
namespace {

// Standard JSON-RPC 2.0 error codes.
constexpr int64_t kParseError = -32700;
constexpr int64_t kInvalidRequest = -32600;
constexpr int64_t kInvalidParams = -32602;

InboundResult refuse(std::optional<json::Value> id, int64_t code, std::string message) {
  return InboundResult{.denial = bridgeError(std::move(id), code, std::move(message))};
}

InboundResult forward(const request& req) {
  return InboundResult{.bytes = encodeRequest(req), .forward = true};
}

// Without mutations a ticket may only be planned: no worktree, no tmux, no Codex prompt,
// whatever the peer asked for.
void forceDryRun(json::Object& arguments) {
  arguments.insert_or_assign("dry_run", json::Value(true));
  arguments.insert_or_assign("start_implementation", json::Value(false));
  arguments.erase("implementation_prompt");
}

}  // namespace

InboundResult bridgePolicy::filterInbound(std::string_view message) const {
  Result<json::Value> value = json::parseExact(message, json::NumberMode::ExactText);
  if (!value) {
    return refuse(std::nullopt, kParseError, "Invalid JSON frame");
  }
  std::optional<request> req = decodeRequest(std::move(*value));
  // A missing id is allowed here, so notifications pass; envelope errors carry no id because none
  // could be read.
  if (!req || req->jsonrpc != "2.0" || req->method.empty()) {
    return refuse(std::nullopt, kInvalidRequest, "Invalid JSON-RPC request");
  }
  if (req->method != "tools/call") {
    if (req->method == "tools/list" && !req->id) {
      return refuse(std::nullopt, kInvalidRequest, "tools/list requires a request ID");
    }
    return forward(*req);
  }

  std::optional<toolCallParams> call;
  if (req->params) {
    call = decodeToolCallParams(*req->params);
  }
  // From here on, refusals carry the request's id, so the peer can match the error to its call.
  if (!call) {
    return refuse(std::move(req->id), kInvalidParams, "Invalid tool call parameters");
  }
  if (!toolVisible(call->name)) {
    return refuse(std::move(req->id), kInvalidParams,
                  "Tool is not allowed through the XiaoZhi bridge: " + call->name);
  }
  if (call->name == kResolveProject && bridgeProjectQueryIsPath(call->arguments)) {
    return refuse(std::move(req->id), kInvalidParams,
                  "dev_project_resolve over the XiaoZhi bridge only accepts project names, "
                  "not paths");
  }
  if (call->name == kStartTicket) {
    auto repo = call->arguments.find("repo");
    if (repo != call->arguments.end() && bridgeProjectValueIsPath(repo->second)) {
      return refuse(std::move(req->id), kInvalidParams,
                    "dev_linear_start_ticket over the XiaoZhi bridge only accepts project "
                    "names, not paths");
    }
    if (!allowDevMutations) {
      forceDryRun(call->arguments);
    }
  }
  // Params are rebuilt from the decoded call, so only name and arguments are forwarded and any
  // change made by forceDryRun is included.
  req->params = encodeToolCallParams(*call);
  return forward(*req);
}

}  // namespace zindlebot::bridge
