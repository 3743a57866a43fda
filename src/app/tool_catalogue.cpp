/*
 * Builds, once, the JSON answer to "tools/list": a "tools" array of six descriptors, each with a
 * name, a description and an input schema of type "object" whose properties give each argument's
 * type and description. The helper `tool` turns a name, a description, an argument list and a
 * required list into one descriptor. `buildCatalogue` calls it once per tool in a fixed order, and
 * `toolCatalogue` keeps the result in a function-local static and hands out references to it. JSON
 * objects iterate and are written in key order, as the tests' expected strings show, so the
 * insertion order here does not set the written order.
 */
#include "app/tool_catalogue.h"

#include <initializer_list>
#include <string>
#include <utility>

namespace zindlebot::app {

namespace {

// One schema property. Its fields are raw pointers, so the strings must outlive the Argument;
// every use here passes string literals.
struct Argument {
  const char* name;
  const char* type;
  const char* description;
};

// Each argument becomes properties[name] = {"description", "type"}, and a repeated name would
// overwrite the earlier entry. For example, the ping tool's single argument gives
// {"name":{"description":"Name to greet","type":"string"}}.
json::Value tool(const char* name, const char* description,
                 std::initializer_list<Argument> arguments,
                 std::initializer_list<const char*> required) {
  json::Object properties;
  for (const Argument& a : arguments) {
    properties[a.name] = json::Value(
        json::Object{{"description", json::Value(a.description)}, {"type", json::Value(a.type)}});
  }
  json::Object schema{{"properties", json::Value(std::move(properties))},
                      {"type", json::Value("object")}};
  // The "required" key is added only when the list is non-empty. Tools with no required arguments,
  // such as zindlebot_ping, therefore have no "required" key at all rather than an empty array,
  // and the test checks for that.
  if (required.size() > 0) {
    json::Array names;
    for (const char* r : required) {
      names.emplace_back(r);
    }
    schema["required"] = json::Value(std::move(names));
  }
  return json::Value(json::Object{{"description", json::Value(description)},
                                  {"inputSchema", json::Value(std::move(schema))},
                                  {"name", json::Value(name)}});
}

// The order of the push_back calls is the order clients see and the order the tests index by:
// tools[0] is the ping tool, tools[3] lists teams and tools[5] finishes a ticket.
json::Value buildCatalogue() {
  json::Array tools;
  tools.push_back(
      tool("zindlebot_ping",
           "Returns a short greeting to verify that the ZindleBot MCP server is reachable.",
           {{"name", "string", "Name to greet"}}, {}));
  tools.push_back(tool(
      "web_search",
      "Searches the web for a query and returns result titles, links, and snippets. If a URL is "
      "provided, searches that page and can optionally follow links from it.",
      {{"url", "string", "Optional HTTP or HTTPS URL to open and search within"},
       {"query", "string", "Search query or term to search for on the page"},
       {"max_results", "number", "Maximum number of results to return, from 1 to 10"},
       {"follow_links", "boolean", "When url is provided, also search pages linked from that page"},
       {"max_pages", "number", "Maximum pages to fetch when following links, from 1 to 12"},
       {"same_host_only", "boolean",
        "Only follow links on the same host as the starting URL, default true"}},
      {"query"}));
  // The schema only marks "team" and "number" as required. Further rules, such as the ticket
  // number being at least 1, are checked by the handler.
  tools.push_back(tool(
      "dev_linear_start_ticket",
      "Voice-friendly development workflow to fetch one Linear ticket, prepare its repo worktree, "
      "start tmux, and optionally prompt Codex.",
      {{"team", "string", "Linear team key, e.g. LUMA"},
       {"number", "number", "Linear ticket number, e.g. 123"},
       {"repo", "string",
        "Optional repo name or path; if omitted, the team key is mapped to a repo"},
       {"dry_run", "boolean", "Validate and return planned session without changing git or tmux"},
       {"start_implementation", "boolean",
        "Send an implementation prompt to the Codex tmux pane after preparing the session, default "
        "true"},
       {"implementation_prompt", "string", "Optional custom prompt to send to Codex"}},
      {"team", "number"}));
  // This tool takes no arguments, so its schema has an empty "properties" object and no "required"
  // key.
  tools.push_back(
      tool("dev_linear_list_teams",
           "Lists Linear teams for development workflow routing using the Linear API key "
           "stored in Secret Service.",
           {}, {}));
  tools.push_back(
      tool("dev_project_resolve",
           "Finds a development Git repository under ~/Dev or validates a project path, "
           "including branch and worktree layout context.",
           {{"query", "string", "Project name such as lumacot, or a path such as ~/Dev/lumacot"}},
           {"query"}));
  tools.push_back(
      tool("dev_linear_finish_ticket",
           "Records a completion message for a Linear development ticket and returns a "
           "speakable notification string.",
           {{"issue_key", "string", "Linear issue key, e.g. LUMA-123"},
            {"message", "string", "Completion message"},
            {"worktree_path", "string", "Optional worktree path for reports/CONVO_FEED.log"}},
           {"issue_key"}));
  return json::Value(json::Object{{"tools", json::Value(std::move(tools))}});
}

}  // namespace

// The static is initialised on the first call, and only once even under concurrent first calls, as
// the language guarantees. Later calls return the same object, so a caller may keep the reference
// for the rest of the program.
const json::Value& toolCatalogue() {
  static const json::Value catalogue = buildCatalogue();
  return catalogue;
}

}  // namespace zindlebot::app
