/*
 * Talks to Linear's GraphQL API. Client values are built by New, which trims and requires the key,
 * or by NewFromSecretStore, which looks the key up first. SaveAPIKey stores a key for later
 * lookups. GetIssue and ListTeams each send one fixed query through graphQL, which posts the
 * request and turns the transport result, the JSON envelope and the HTTP status into one error or
 * the "data" value. Decoding into records is left to decode.h.
 */
#include "linear/client.h"

#include <cstdlib>

#include "common/text.h"
#include "linear/decode.h"
#include "linear/http_post.h"
#include "secretstore/secretstore.h"

namespace zindlebot::linear {
namespace {

constexpr std::string_view kDefaultEndpoint = "https://api.linear.app/graphql";

// Requests exactly the fields that decodeIssueData reads, team included. The tests compare its
// escaped text byte for byte.
constexpr std::string_view kIssueQuery =
    "query Issue($id: String!) {\n"
    "  issue(id: $id) {\n"
    "    id\n"
    "    identifier\n"
    "    number\n"
    "    title\n"
    "    url\n"
    "    description\n"
    "    branchName\n"
    "    team { id key name }\n"
    "  }\n"
    "}";

constexpr std::string_view kTeamsQuery = "query Teams { teams { nodes { id key name } } }";

// Produces {"query":...,"variables":...}. A null `variables` is written as JSON null, which the
// teams query relies on.
std::string requestBody(std::string_view query, const json::Value& variables) {
  json::Writer writer;
  writer.beginObject();
  writer.key("query");
  writer.string(query);
  writer.key("variables");
  writer.value(variables);
  writer.endObject();
  return writer.take();
}

}  // namespace

HTTPSettings DefaultHTTPSettings() {
  HTTPSettings http;
  const char* endpoint = std::getenv("ZINDLEBOT_LINEAR_API_URL");
  // An unset or empty variable both fall back to the public endpoint.
  http.endpoint = endpoint != nullptr && *endpoint != '\0' ? endpoint : kDefaultEndpoint;
  return http;
}

Result<Client> New(std::string_view apiKey, HTTPSettings http) {
  // Only surrounding white space is removed here. A key with characters that cannot go in a header
  // is still accepted, and the request is refused later, when it is sent.
  std::string_view key = trimSpace(apiKey);
  if (key.empty()) return fail("Linear API key is required");
  return Client(std::string(key), std::move(http));
}

Result<Client> NewFromSecretStore() {
  Result<std::string> stored = secretstore::Lookup(secretstore::LinearAPIKeyEntry().attributes);
  // A not-found lookup falls through to the "not stored" message below; any other lookup error is
  // passed on as it is.
  if (!stored && !stored.error().is(secretstore::ErrNotFound)) return fail(stored.error());
  if (!stored || stored->empty()) {
    return fail("Linear API key is not stored; run zindlebot-mcp linear-store-api-key");
  }
  // Uses DefaultHTTPSettings, so ZINDLEBOT_LINEAR_API_URL applies to stored-key clients too.
  return New(*stored);
}

Status SaveAPIKey(std::string_view apiKey) {
  std::string_view key = trimSpace(apiKey);
  if (key.empty()) return fail("Linear API key is empty");
  const secretstore::Entry& entry = secretstore::LinearAPIKeyEntry();
  return secretstore::Store(entry.label, key, entry.attributes);
}

Result<json::Value> Client::graphQL(std::string_view query, const json::Value& variables) const {
  Result<HTTPAnswer> answer = postJSON(http_, apiKey_, requestBody(query, variables));
  if (!answer) return fail(answer.error());

  // The body is decoded before the status is looked at: an error page that is not JSON
  // reports the decoder's error.
  Result<json::Value> parsed = json::parseFirst(answer->body, json::NumberMode::ExactText);
  if (!parsed) return fail(parsed.error());
  Result<Envelope> envelope = decodeEnvelope(*parsed);
  if (!envelope) return fail(envelope.error());

  // Checked after decoding but before GraphQL errors, so a 401 whose body holds error messages
  // still reports the HTTP status line.
  if (answer->code < 200 || answer->code > 299)
    return fail("Linear returned HTTP " + answer->status);
  if (!envelope->errorMessages.empty()) {
    // Only the first message is reported, even when data came with the errors.
    return fail("Linear error: " + envelope->errorMessages.front());
  }
  std::optional<json::Value>& data = envelope->data;
  if (!data || data->isNull()) return fail("Linear returned no data");
  return std::move(*data);
}

Result<Issue> Client::GetIssue(std::string_view id) const {
  // The trimmed id is sent, but the not-found message below uses `id` untrimmed.
  json::Value variables = json::Object{{"id", std::string(trimSpace(id))}};
  Result<json::Value> data = graphQL(kIssueQuery, variables);
  if (!data) return fail(data.error());
  Result<Issue> issue = decodeIssueData(*data);
  if (!issue) return fail(issue.error());
  // An issue that is null or absent decodes with an empty ID, and both count as not found.
  if (issue->ID.empty()) return fail("Linear issue not found: " + std::string(id));
  return issue;
}

Result<std::vector<Team>> Client::ListTeams() const {
  // nullptr becomes JSON null in the body, as the teams query takes no variables.
  Result<json::Value> data = graphQL(kTeamsQuery, nullptr);
  if (!data) return fail(data.error());
  return decodeTeamsData(*data);
}

}  // namespace zindlebot::linear
