/*
 * Implements the policy's tool visibility, the denial constructor and the path test for project
 * arguments. toolVisible and visibleToolNames hold the same five names, with the finish tool gated
 * on allowDevMutations in both, so the two must change together.
 */
#include "app/bridge/policy.h"

#include "app/bridge/tool_names.h"
#include "common/text.h"

namespace zindlebot::bridge {

bridgePolicy newBridgePolicy(bool allowDevMutations) {
  return bridgePolicy{.allowDevMutations = allowDevMutations};
}

bool bridgePolicy::toolVisible(std::string_view name) const {
  if (name == kFinishTicket) {
    return allowDevMutations;
  }
  // An exact, case-sensitive comparison; any other name, web_search included, is hidden.
  return name == kPing || name == kListTeams || name == kResolveProject || name == kStartTicket;
}

std::vector<std::string> bridgePolicy::visibleToolNames() const {
  std::vector<std::string> names{std::string(kPing), std::string(kListTeams),
                                 std::string(kResolveProject), std::string(kStartTicket)};
  if (allowDevMutations) {
    names.emplace_back(kFinishTicket);
  }
  return names;
}

response bridgeError(std::optional<json::Value> id, int64_t code, std::string message) {
  return response{.id = std::move(id), .error = rpcError{code, std::move(message)}};
}

bool bridgeProjectValueIsPath(const json::Value& value) {
  const std::string* text = value.string();
  if (text == nullptr) {
    return false;
  }
  std::string_view trimmed = trimSpace(*text);
  // After trimming, any slash or backslash anywhere counts, as does a leading tilde: "x" passes,
  // while " ~/Dev/x" and "a\b" are treated as paths.
  return trimmed.find_first_of("/\\") != std::string_view::npos || trimmed.starts_with('~');
}

bool bridgeProjectQueryIsPath(const json::Object& arguments) {
  auto query = arguments.find("query");
  // A missing query counts as not path-like, and the function returns false.
  return query != arguments.end() && bridgeProjectValueIsPath(query->second);
}

}  // namespace zindlebot::bridge
