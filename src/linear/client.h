#pragma once
/// A client of Linear's GraphQL API with the user's personal API key.

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "linear/records.h"

namespace zindlebot::linear {

/// Where requests go and how long each may take.
struct HTTPSettings {
  std::string endpoint;
  /// One limit for the whole request: connecting, redirects and reading the body.
  std::chrono::milliseconds timeout{std::chrono::seconds(20)};
};

/// The endpoint from ZINDLEBOT_LINEAR_API_URL (https://api.linear.app/graphql when unset or
/// empty) and the 20-second limit.
HTTPSettings DefaultHTTPSettings();

/// Holds a non-empty, trimmed API key. Immutable once built, so one client may serve
/// several threads; every call makes its own HTTP request.
class Client {
 public:
  /// Fetches one issue by id or identifier ("LUMA-123"; surrounding white space is not
  /// sent). Fails with "Linear issue not found: ID" (ID as given) when Linear has none.
  Result<Issue> GetIssue(std::string_view id) const;

  /// All teams, in the order Linear lists them.
  Result<std::vector<Team>> ListTeams() const;

  /// One GraphQL call: posts {"query": query, "variables": variables} (variables is null
  /// for a call without them) and returns the answer's "data". Fails with the transport's
  /// error, the JSON decoder's error (also for a non-JSON error page), "Linear returned
  /// HTTP 401 Unauthorized" (the status line), "Linear error: MESSAGE" (the first GraphQL
  /// error) or "Linear returned no data".
  Result<json::Value> graphQL(std::string_view query, const json::Value& variables) const;

 private:
  friend Result<Client> New(std::string_view apiKey, HTTPSettings http);
  Client(std::string apiKey, HTTPSettings http)
      : apiKey_(std::move(apiKey)), http_(std::move(http)) {}

  std::string apiKey_;
  HTTPSettings http_;
};

/// A client for `apiKey` trimmed of white space; "Linear API key is required" when nothing
/// is left.
Result<Client> New(std::string_view apiKey, HTTPSettings http = DefaultHTTPSettings());

/// A client for the key stored in the Secret Service. A missing or empty entry fails with
/// "Linear API key is not stored; run zindlebot-mcp linear-store-api-key"; other Secret
/// Service errors are returned unchanged.
Result<Client> NewFromSecretStore();

/// Stores `apiKey`, trimmed, as the Linear API key entry of the Secret Service. An empty key
/// fails with "Linear API key is empty" and stores nothing.
Status SaveAPIKey(std::string_view apiKey);

}  // namespace zindlebot::linear
