// Filters any WebSocket message, with mutations off and on. Exactly one outcome; what is
// forwarded is one line of compact JSON that the policy forwards unchanged once more, and a
// forwarded tool call is always one the policy allows: a tool that may cross, no path in
// "query" or "repo", and without mutations a ticket start in dry-run mode with no prompt.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/bridge/policy.h"
#include "bridge_fuzz_checks.h"

namespace {

using namespace zindlebot;
using namespace zindlebot::bridge;

void check(bool ok, const char* what, std::string_view input) {
  bridge_fuzz::check(ok, "bridge_inbound_fuzz", what, input);
}

void checkCall(const bridgePolicy& policy, const request& req, std::string_view input) {
  check(req.params.has_value(), "forwarded tool call without params", input);
  std::optional<toolCallParams> call = decodeToolCallParams(*req.params);
  check(call.has_value(), "forwarded tool call params unreadable", input);
  check(policy.toolVisible(call->name), "forwarded a tool that may not cross", input);
  if (call->name == "dev_project_resolve") {
    check(!bridgeProjectQueryIsPath(call->arguments), "forwarded a path query", input);
  }
  if (call->name != "dev_linear_start_ticket") {
    return;
  }
  auto repo = call->arguments.find("repo");
  check(repo == call->arguments.end() || !bridgeProjectValueIsPath(repo->second),
        "forwarded a path repo", input);
  if (!policy.allowDevMutations) {
    auto dryRun = call->arguments.find("dry_run");
    auto start = call->arguments.find("start_implementation");
    check(dryRun != call->arguments.end() && dryRun->second == json::Value(true),
          "ticket start not forced into dry run", input);
    check(start != call->arguments.end() && start->second == json::Value(false),
          "ticket start may prompt Codex", input);
    check(!call->arguments.contains("implementation_prompt"), "prompt forwarded", input);
  }
}

void checkPolicy(bool allowDevMutations, std::string_view input) {
  const bridgePolicy policy = newBridgePolicy(allowDevMutations);
  InboundResult got = policy.filterInbound(input);
  check(got.forward != got.denial.has_value(), "not exactly one outcome", input);
  if (!got.forward) {
    check(got.bytes.empty() && got.denial->error.has_value() && !got.denial->result,
          "malformed denial", input);
    return;
  }
  check(got.bytes.find_first_of("\n\r") == std::string::npos, "forwarded more than a line", input);
  check(policy.filterInbound(got.bytes).bytes == got.bytes, "forwarded bytes not stable", input);
  Result<json::Value> forwarded = json::parseExact(got.bytes, json::NumberMode::ExactText);
  check(forwarded.has_value(), "forwarded bytes are not JSON", input);
  // Written again by the compact writer it keeps its length (only the order of the top-level
  // members may differ), so it holds no white space between tokens.
  check(json::write(*forwarded).size() == got.bytes.size(), "forwarded bytes not compact", input);
  std::optional<request> req = decodeRequest(std::move(*forwarded));
  check(req.has_value() && req->jsonrpc == "2.0" && !req->method.empty(),
        "forwarded a request that is not JSON-RPC 2.0", input);
  if (req->method == "tools/call") {
    checkCall(policy, *req, input);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  checkPolicy(false, input);
  checkPolicy(true, input);
  return 0;
}
