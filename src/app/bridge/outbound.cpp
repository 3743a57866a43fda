/*
 * Shapes each line the child writes before it goes to the WebSocket. filterOutbound parses only
 * the first JSON value on the line: anything that is not an object goes out through
 * redactBridgePayload, while an object first passes through filterToolsListForBridge. That step
 * drops the tools the policy hides and, through rewriteForBridge, replaces the texts of the
 * ticket-start and project-resolution tools, removing the prompt properties from ticket start when
 * mutations are off. The top-level id is then lifted out, everything else is redacted in place,
 * the id is put back, and the object is written out again.
 */
#include "app/bridge/policy.h"
#include "app/bridge/redaction.h"
#include "app/bridge/tool_names.h"

namespace zindlebot::bridge {
namespace {

// Replacement texts: the ticket-start description replaces the server's only with mutations off,
// while the repo and query property texts are always replaced.
constexpr std::string_view kDryRunStartDescription =
    "Bridge-safe dry-run workflow to fetch one Linear ticket and return the planned repo "
    "worktree and tmux setup. The XiaoZhi bridge forces dry_run=true and does not start Codex.";
constexpr std::string_view kRepoDescription =
    "Optional project name such as lumacot; explicit paths are blocked by the XiaoZhi bridge";
constexpr std::string_view kResolveDescription =
    "Finds a development Git repository by project name and returns branch and worktree "
    "layout context. The XiaoZhi bridge blocks explicit paths.";
constexpr std::string_view kQueryDescription = "Project name such as lumacot";

// The "properties" object of a tool entry's input schema, or nullptr.
json::Object* schemaProperties(json::Object& tool) {
  // Each step checks the shape it expects: a missing inputSchema, one that is not an object, or
  // one without a properties member yields nullptr; a properties member that is not an object also
  // yields nullptr through object().
  auto schema = tool.find("inputSchema");
  if (schema == tool.end() || schema->second.object() == nullptr) {
    return nullptr;
  }
  json::Object& schemaObject = *schema->second.object();
  auto properties = schemaObject.find("properties");
  if (properties == schemaObject.end()) {
    return nullptr;
  }
  return properties->second.object();
}

// Removes argument properties from the schema; "required" is left as it is.
void removeToolProperties(json::Object& tool, std::initializer_list<std::string_view> names) {
  // A tool without a properties object is left untouched, and names that are not present are
  // skipped, so the removal works whether or not the server offered those arguments.
  if (json::Object* properties = schemaProperties(tool)) {
    for (std::string_view name : names) {
      if (auto it = properties->find(name); it != properties->end()) {
        properties->erase(it);
      }
    }
  }
}

void setToolPropertyDescription(json::Object& tool, std::string_view name,
                                std::string_view description) {
  json::Object* properties = schemaProperties(tool);
  if (properties == nullptr) {
    return;
  }
  auto property = properties->find(name);
  // Only a property whose own schema is an object gets the new description; in the test, a "repo"
  // property given as the string "x" is left as it is.
  if (property != properties->end() && property->second.object() != nullptr) {
    property->second.object()->insert_or_assign("description", json::Value(description));
  }
}

// Only these two names are rewritten, and every other visible tool passes unchanged. The repo text
// changes whether or not mutations are allowed; the top-level description and the two prompt
// properties change only with mutations off.
void rewriteForBridge(json::Object& tool, std::string_view name, bool allowDevMutations) {
  if (name == kStartTicket) {
    if (!allowDevMutations) {
      tool.insert_or_assign("description", json::Value(kDryRunStartDescription));
      removeToolProperties(tool, {"implementation_prompt", "start_implementation"});
    }
    setToolPropertyDescription(tool, "repo", kRepoDescription);
  } else if (name == kResolveProject) {
    tool.insert_or_assign("description", json::Value(kResolveDescription));
    setToolPropertyDescription(tool, "query", kQueryDescription);
  }
}

}  // namespace

void filterToolsListForBridge(json::Object& message, const bridgePolicy& policy) {
  auto result = message.find("result");
  if (result == message.end() || result->second.object() == nullptr) {
    return;
  }
  json::Object& resultObject = *result->second.object();
  auto tools = resultObject.find("tools");
  if (tools == resultObject.end() || tools->second.array() == nullptr) {
    return;
  }
  // Kept entries are moved into a fresh array that then replaces the old list, so their order is
  // preserved and dropped entries vanish.
  json::Array kept;
  for (json::Value& entry : *tools->second.array()) {
    json::Object* tool = entry.object();
    if (tool == nullptr) {
      continue;
    }
    // A missing or non-string name becomes an empty string, so entries such as {"description":"no
    // name"} or {"name":5} are dropped in the tests.
    const json::Value* nameValue = entry.find("name");
    const std::string* nameText = nameValue != nullptr ? nameValue->string() : nullptr;
    std::string name = nameText != nullptr ? *nameText : std::string();
    if (!policy.toolVisible(name)) {
      continue;
    }
    rewriteForBridge(*tool, name, policy.allowDevMutations);
    kept.push_back(std::move(entry));
  }
  tools->second = json::Value(std::move(kept));
}

std::string bridgePolicy::filterOutbound(std::string_view line) const {
  // ExactText keeps numbers as written, so 1.50 and 1e3 leave unchanged; parseFirst stops after
  // the first value, so anything after an object is discarded.
  Result<json::Value> value = json::parseFirst(line, json::NumberMode::ExactText);
  if (!value || value->object() == nullptr) {
    return redactBridgePayload(line);
  }
  json::Object& message = *value->object();
  // The tool list is trimmed before redaction, so the rewritten texts pass through redaction like
  // any other string.
  filterToolsListForBridge(message, *this);
  // The peer matches answers to its requests by ID, so the ID goes back exactly as the child
  // wrote it: it is taken out before redaction and put back after.
  auto id = message.extract("id");
  redactBridgeValueInPlace(*value, false);
  // A line without a top-level id gets none added; an id of null is restored as null.
  if (id) {
    message.insert_or_assign("id", std::move(id.mapped()));
  }
  return json::write(*value);
}

}  // namespace zindlebot::bridge
