/*
 * Turns the parsed JSON of Linear's GraphQL answers into Envelope, Issue and Team records. Each
 * public decoder checks that its root is an object or null through expectObject, then walks down
 * to the member it needs. A missing or null member at any level ends the walk and returns whatever
 * has been filled so far. A member of the wrong kind ends it with an error naming its path, such
 * as "data.issue.team.key".
 */
#include "linear/decode.h"

#include <charconv>
#include <string_view>
#include <utility>

namespace zindlebot::linear {
namespace {

// Decoding follows the usual JSON-to-record rules: a missing member or null leaves the field
// empty, a member of another type is an error that names where it was found.

const char* kindName(const json::Value& v) {
  switch (v.kind()) {
    case json::Kind::Null:
      return "null";
    case json::Kind::Bool:
      return "a boolean";
    case json::Kind::Number:
      return "a number";
    case json::Kind::String:
      return "a string";
    case json::Kind::Array:
      return "a list";
    case json::Kind::Object:
      return "an object";
  }
  // Reached only when kind() returns a value outside the listed enumerators, so an error text is
  // still produced.
  return "a value";
}

// For where "data.issue", a string value and expected "an object", this gives "decode Linear
// response: data.issue is a string, not an object".
Error typeError(std::string_view where, const json::Value& v, std::string_view expected) {
  return Error("decode Linear response: " + std::string(where) + " is " + kindName(v) + ", not " +
               std::string(expected));
}

// The member, or nullptr when it is missing or null.
const json::Value* present(const json::Value& object, std::string_view key) {
  const json::Value* member = object.find(key);
  // Null counts as missing, so {"title":null} and a record without "title" decode alike.
  return member != nullptr && !member->isNull() ? member : nullptr;
}

// `value` must be an object or null; returns false for null.
Result<bool> expectObject(const json::Value& value, std::string_view where) {
  if (value.isNull()) return false;
  // An array, string, number or boolean is an error; true tells the caller it may look up members.
  if (value.object() == nullptr) return fail(typeError(where, value, "an object"));
  return true;
}

Status readString(const json::Value& object, std::string_view key, std::string_view where,
                  std::string& field) {
  const json::Value* member = present(object, key);
  // A missing or null member leaves the field untouched, keeping its default.
  if (member == nullptr) return {};
  if (member->string() == nullptr) {
    return fail(typeError(std::string(where) + "." + std::string(key), *member, "a string"));
  }
  field = *member->string();
  return {};
}

Status readInt64(const json::Value& object, std::string_view key, std::string_view where,
                 int64_t& field) {
  const json::Value* member = present(object, key);
  if (member == nullptr) return {};
  const std::string path = std::string(where) + "." + std::string(key);
  const json::Number* number = member->number();
  if (number == nullptr) return fail(typeError(path, *member, "an integer"));
  // The number is written back as text and must parse whole: "12.5" stops at '.', "1e3" at 'e',
  // and "9223372036854775808" gives result_out_of_range, so each is an error.
  const std::string text = json::write(*member);
  int64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) {
    return fail("decode Linear response: " + path + " is " + text +
                ", not an integer that fits 64 bits");
  }
  // Assigned only after a full, in-range parse.
  field = value;
  return {};
}

using StringField = std::pair<std::string_view, std::string*>;

Status readTeam(const json::Value& value, std::string_view where, Team& team) {
  Result<bool> isObject = expectObject(value, where);
  if (!isObject) return fail(isObject.error());
  if (!*isObject) return {};
  // Each key is paired with a pointer into `team`, so one loop fills all three fields.
  const StringField fields[] = {{"id", &team.ID}, {"key", &team.Key}, {"name", &team.Name}};
  for (auto [key, field] : fields) {
    // The first failing field ends the read; fields after it stay as they were.
    if (Status s = readString(value, key, where, *field); !s) return s;
  }
  return {};
}

}  // namespace

Result<Envelope> decodeEnvelope(const json::Value& answer) {
  Envelope envelope;
  Result<bool> isObject = expectObject(answer, "the answer");
  if (!isObject) return fail(isObject.error());
  if (!*isObject) return envelope;
  // find rather than present, so "data": null is stored as a null value; only a missing member
  // leaves data empty.
  if (const json::Value* data = answer.find("data")) envelope.data = *data;
  const json::Value* errors = present(answer, "errors");
  if (errors == nullptr) return envelope;
  if (errors->array() == nullptr) return fail(typeError("errors", *errors, "a list"));
  // Entries are kept in order; a null entry or one without "message" adds an empty string, so
  // errorMessages has one item per entry.
  for (const json::Value& entry : *errors->array()) {
    std::string message;
    Result<bool> entryIsObject = expectObject(entry, "errors[]");
    if (!entryIsObject) return fail(entryIsObject.error());
    if (*entryIsObject) {
      if (Status s = readString(entry, "message", "errors[]", message); !s) return fail(s.error());
    }
    envelope.errorMessages.push_back(std::move(message));
  }
  return envelope;
}

Result<Issue> decodeIssueData(const json::Value& data) {
  Issue issue;
  Result<bool> isObject = expectObject(data, "data");
  if (!isObject) return fail(isObject.error());
  // A null data skips the lookup and yields a default Issue whose ID is empty.
  const json::Value* found = *isObject ? present(data, "issue") : nullptr;
  if (found == nullptr) return issue;
  if (found->object() == nullptr) return fail(typeError("data.issue", *found, "an object"));
  constexpr std::string_view where = "data.issue";
  const StringField fields[] = {
      {"id", &issue.ID},   {"identifier", &issue.Identifier},   {"title", &issue.Title},
      {"url", &issue.URL}, {"description", &issue.Description}, {"branchName", &issue.BranchName}};
  for (auto [key, field] : fields) {
    if (Status s = readString(*found, key, where, *field); !s) return fail(s.error());
  }
  if (Status s = readInt64(*found, "number", where, issue.Number); !s) return fail(s.error());
  // A null "team" still reaches readTeam, whose expectObject returns false and leaves Team empty.
  if (const json::Value* team = found->find("team")) {
    if (Status s = readTeam(*team, "data.issue.team", issue.Team); !s) return fail(s.error());
  }
  return issue;
}

Result<std::vector<Team>> decodeTeamsData(const json::Value& data) {
  std::vector<Team> teams;
  Result<bool> isObject = expectObject(data, "data");
  if (!isObject) return fail(isObject.error());
  const json::Value* connection = *isObject ? present(data, "teams") : nullptr;
  if (connection == nullptr) return teams;
  if (connection->object() == nullptr) {
    return fail(typeError("data.teams", *connection, "an object"));
  }
  const json::Value* nodes = present(*connection, "nodes");
  if (nodes == nullptr) return teams;
  if (nodes->array() == nullptr) return fail(typeError("data.teams.nodes", *nodes, "a list"));
  // A null node becomes a default Team kept in its place, so order and count follow the list.
  for (const json::Value& node : *nodes->array()) {
    Team team;
    if (Status s = readTeam(node, "data.teams.nodes[]", team); !s) return fail(s.error());
    teams.push_back(std::move(team));
  }
  return teams;
}

}  // namespace zindlebot::linear
