#pragma once
/// Decoding Linear's GraphQL answers into the program's records.

#include <optional>
#include <string>
#include <vector>

#include "common/error.h"
#include "common/json.h"
#include "linear/records.h"

namespace zindlebot::linear {

/// The parts of a GraphQL answer the client reads; other members are ignored.
struct Envelope {
  std::optional<json::Value> data;  ///< absent when the member is missing
  std::vector<std::string> errorMessages;
};

/// Reads the envelope from the answer's JSON value (numbers kept as exact text). JSON null
/// gives an empty envelope; members of the wrong type fail with a one-line decode error.
Result<Envelope> decodeEnvelope(const json::Value& answer);

/// "data" of the issue query. A null or missing "issue" gives an Issue with an empty ID.
/// "number" must be an integer that fits 64 bits.
Result<Issue> decodeIssueData(const json::Value& data);

/// "data" of the teams query: the list under "teams" / "nodes".
Result<std::vector<Team>> decodeTeamsData(const json::Value& data);

}  // namespace zindlebot::linear
